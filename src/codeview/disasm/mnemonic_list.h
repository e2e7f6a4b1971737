// The mnemonics shared by the disassembler and the assembler: one list gives
// their texts, their numbers (enum Mnemonic) and the keys of the assembler's
// encoding table.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn {

// Every mnemonic in list order, as X(Name, "text"). The numbers run from 9
// ("???  ") to 220 (the empty text that closes the list). The assembler
// searches the list from the start and takes the first equal entry, so the
// order matters: the second "jz" and the synonyms near the end exist for the
// assembler only; the segment prefixes end in Prefix ("es:" is EsPrefix).
#define ZARN_MNEMONICS(X) \
  X(Unknown, "???  ") \
  X(Aaa, "aaa") \
  X(Aad, "aad") \
  X(Aam, "aam") \
  X(Aas, "aas") \
  X(Adc, "adc") \
  X(Add, "add") \
  X(And, "and") \
  X(Call, "call") \
  X(Cbw, "cbw") \
  X(Clc, "clc") \
  X(Cld, "cld") \
  X(Cli, "cli") \
  X(Cmc, "cmc") \
  X(Cmp, "cmp") \
  X(Cmpsb, "cmpsb") \
  X(Cmpsw, "cmpsw") \
  X(Cwd, "cwd") \
  X(Daa, "daa") \
  X(Das, "das") \
  X(Dec, "dec") \
  X(Div, "div") \
  X(Esc, "esc") \
  X(Hlt, "hlt") \
  X(Idiv, "idiv") \
  X(Imul, "imul") \
  X(In, "in") \
  X(Inc, "inc") \
  X(Int, "int") \
  X(Into, "into") \
  X(Iret, "iret") \
  X(Ja, "ja") \
  X(Jae, "jae") \
  X(Jb, "jb") \
  X(Jbe, "jbe") \
  X(Jcxz, "jcxz") \
  X(Je, "je") \
  X(Jg, "jg") \
  X(Jge, "jge") \
  X(Jl, "jl") \
  X(Jle, "jle") \
  X(Jmp, "jmp") \
  X(Jne, "jne") \
  X(Jno, "jno") \
  X(Jnp, "jnp") \
  X(Jns, "jns") \
  X(Jo, "jo") \
  X(Jp, "jp") \
  X(Js, "js") \
  X(Lahf, "lahf") \
  X(Lds, "lds") \
  X(Lea, "lea") \
  X(Les, "les") \
  X(Lock, "lock") \
  X(Lodsb, "lodsb") \
  X(Lodsw, "lodsw") \
  X(Loop, "loop") \
  X(Loope, "loope") \
  X(Loopne, "loopne") \
  X(Mov, "mov") \
  X(Movsb, "movsb") \
  X(Movsw, "movsw") \
  X(Mul, "mul") \
  X(Neg, "neg") \
  X(Nop, "nop") \
  X(Not, "not") \
  X(Or, "or") \
  X(Out, "out") \
  X(Pop, "pop") \
  X(Popf, "popf") \
  X(Push, "push") \
  X(Pushf, "pushf") \
  X(Rcl, "rcl") \
  X(Rcr, "rcr") \
  X(Repe, "repe") \
  X(Repne, "repne") \
  X(Retn, "retn") \
  X(Rol, "rol") \
  X(Ror, "ror") \
  X(Sahf, "sahf") \
  X(Shl, "shl") \
  X(Sar, "sar") \
  X(Sbb, "sbb") \
  X(Scasb, "scasb") \
  X(Scasw, "scasw") \
  X(Shr, "shr") \
  X(Stc, "stc") \
  X(Std, "std") \
  X(Sti, "sti") \
  X(Stosb, "stosb") \
  X(Stosw, "stosw") \
  X(Sub, "sub") \
  X(Test, "test") \
  X(Wait, "wait") \
  X(Xchg, "xchg") \
  X(Xlat, "xlat") \
  X(Xor, "xor") \
  X(EsPrefix, "es:") \
  X(DsPrefix, "ds:") \
  X(SsPrefix, "ss:") \
  X(CsPrefix, "cs:") \
  X(Retf, "retf") \
  X(Iretd, "iretd") \
  X(Cdq, "cdq") \
  X(Cwde, "cwde") \
  X(Cmpsd, "cmpsd") \
  X(Jecxz, "jecxz") \
  X(Lodsd, "lodsd") \
  X(Movsd, "movsd") \
  X(Popfd, "popfd") \
  X(Pushfd, "pushfd") \
  X(Scasd, "scasd") \
  X(Stosd, "stosd") \
  X(Arpl, "arpl") \
  X(Bound, "bound") \
  X(Enter, "enter") \
  X(Insb, "insb") \
  X(Insw, "insw") \
  X(Insd, "insd") \
  X(Leave, "leave") \
  X(Popa, "popa") \
  X(Popad, "popad") \
  X(Pusha, "pusha") \
  X(Pushad, "pushad") \
  X(FsPrefix, "fs:") \
  X(GsPrefix, "gs:") \
  X(Outsb, "outsb") \
  X(Outsw, "outsw") \
  X(Outsd, "outsd") \
  X(Bsf, "bsf") \
  X(Bsr, "bsr") \
  X(Bt, "bt") \
  X(Btc, "btc") \
  X(Btr, "btr") \
  X(Bts, "bts") \
  X(Clts, "clts") \
  X(Lar, "lar") \
  X(Lgdt, "lgdt") \
  X(Lidt, "lidt") \
  X(Lss, "lss") \
  X(Lfs, "lfs") \
  X(Lgs, "lgs") \
  X(Lldt, "lldt") \
  X(Lmsw, "lmsw") \
  X(Lsl, "lsl") \
  X(Ltr, "ltr") \
  X(Movsx, "movsx") \
  X(Movzx, "movzx") \
  X(Seta, "seta") \
  X(Setae, "setae") \
  X(Setb, "setb") \
  X(Setbe, "setbe") \
  X(Sete, "sete") \
  X(Setg, "setg") \
  X(Setge, "setge") \
  X(Setl, "setl") \
  X(Setle, "setle") \
  X(Setne, "setne") \
  X(Setno, "setno") \
  X(Setnp, "setnp") \
  X(Setns, "setns") \
  X(Seto, "seto") \
  X(Setp, "setp") \
  X(Sets, "sets") \
  X(Sgdt, "sgdt") \
  X(Sidt, "sidt") \
  X(Shld, "shld") \
  X(Shrd, "shrd") \
  X(Sldt, "sldt") \
  X(Smsw, "smsw") \
  X(Str, "str") \
  X(Verr, "verr") \
  X(Verw, "verw") \
  X(Loadall286, "loadall286") \
  X(Int3, "int 3") \
  X(Jz, "jz") \
  X(Jna, "jna") \
  X(Jnae, "jnae") \
  X(Jnb, "jnb") \
  X(Jnbe, "jnbe") \
  X(Jnc, "jnc") \
  X(Jng, "jng") \
  X(Jnge, "jnge") \
  X(Jnl, "jnl") \
  X(Jnle, "jnle") \
  X(Jnz, "jnz") \
  X(Jpe, "jpe") \
  X(Jpo, "jpo") \
  X(JzAgain, "jz") \
  X(Jc, "jc") \
  X(Sal, "sal") \
  X(Loopz, "loopz") \
  X(Loopnz, "loopnz") \
  X(Ret, "ret") \
  X(Setc, "setc") \
  X(Setna, "setna") \
  X(Setnae, "setnae") \
  X(Setnb, "setnb") \
  X(Setnbe, "setnbe") \
  X(Setnc, "setnc") \
  X(Setng, "setng") \
  X(Setnge, "setnge") \
  X(Setnl, "setnl") \
  X(Setnle, "setnle") \
  X(Setnz, "setnz") \
  X(Setpe, "setpe") \
  X(Setpo, "setpo") \
  X(Setz, "setz") \
  X(Loadall386, "loadall386") \
  X(Setalc, "setalc") \
  X(Jmps, "jmps") \
  X(End, "")

// The numbers start at 9, as they always have.
enum Mnemonic : uint16_t {
  MnBeforeFirst = 8,
#define ZARN_MNEMONIC_ENUM(name, text) Mn##name,
  ZARN_MNEMONICS(ZARN_MNEMONIC_ENUM)
#undef ZARN_MNEMONIC_ENUM
};

constexpr int MnemonicFirst = MnUnknown;
constexpr int MnemonicLast = MnEnd;
constexpr int MnemonicCount = MnemonicLast - MnemonicFirst + 1;
static_assert(MnemonicFirst == 9 && MnemonicLast == 220, "the numbers are those of the file formats and tests");

// The mnemonic texts, indexed by (number - MnemonicFirst).
inline constexpr const char* MnemonicList[MnemonicCount] = {
#define ZARN_MNEMONIC_TEXT(name, text) text,
    ZARN_MNEMONICS(ZARN_MNEMONIC_TEXT)
#undef ZARN_MNEMONIC_TEXT
};

constexpr const char* MnemonicText(int number) { return MnemonicList[number - MnemonicFirst]; }

// The number of the first entry equal to `text`, or 0 when there is none.
// The closing empty entry is never matched.
int FindMnemonic(std::string_view text);

}  // namespace zarn
