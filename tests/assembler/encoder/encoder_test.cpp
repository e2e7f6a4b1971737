// The instruction encoders: bytes for every group in both code modes, the
// error codes, and GNU objdump's reading of every encoded instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assembler/encoder/asm_internal.h"
#include "assembler/encoder/assembler.h"
#include "support/oracle/objdump_oracle.h"

namespace zarn {
namespace {

using test::HexBytes;
using test::ObjdumpDecode;
using test::ObjdumpEach;

// Runs assembler lines through the parser and the encoder and compares the outcome with tables of
// expected bytes or negative error codes, then has objdump read the successful encodings back. The
// two large tables differ in what they vary: one runs each line in 16-bit and 32-bit code at
// offset zero, the other gives each jump its own mode, offset and display base. Both go through
// one helper, which fills the output with this sentinel before encoding so that a write past the
// instruction limit shows up. The remaining tests look at parts beneath that path: operand records
// reused across modes, the operand size classes, and the consistency of the per-mnemonic encoding
// table.
constexpr uint8_t Sentinel = 0xCC;

// Parses and encodes one line; returns the error code or the byte count and
// checks that nothing was written past the 15th byte.
int Assemble(const std::string& text, int mode, uint8_t out[32], uint32_t offset = 0, uint32_t base = 0) {
  // The text is copied into a local array because the same buffer is handed first to the parser
  // and then to the encoder; the encoder therefore reads the line in whatever state the parser
  // left it. snprintf terminates the copy and cuts off text beyond 255 characters, far more than a
  // table row uses.
  char line[256];
  std::snprintf(line, sizeof line, "%s", text.c_str());
  // The fill has to come before encoding, and it covers the 32 bytes that callers must supply. A
  // stray write of the sentinel's own value would go unnoticed. The one-byte encoding of "int 3"
  // is also CC, which does no harm because it lands in the first 15 bytes, and those are not
  // compared with the sentinel.
  std::memset(out, Sentinel, 32);
  AsmOperand ops[3];
  // A negative value from the parser is returned as it is, through the same int that carries the
  // encoder's errors. A table row that expects -1 therefore doesn't say which of the two stages
  // refused the line.
  int r = ParseAsmLine(line, ops);
  if (r < 0) return r;
  // The environment is built anew for each call, so no mode or base carries over from one table
  // row to the next.
  AsmEnv env;
  env.codeMode = static_cast<uint16_t>(mode);
  // The two mode fields are kept opposite: 32 gives 16 here, and 16 gives 32. Callers pass only
  // those two values; another number would still be stored as the code mode and be paired with 32.
  env.otherMode = static_cast<uint16_t>(mode == 32 ? 16 : 32);
  // The base is the difference between displayed addresses and file offsets. It travels in the
  // environment while the instruction's own offset is a separate argument, and a relative jump
  // needs both: its displacement is target minus base minus offset minus instruction length.
  env.baseOffset = base;
  r = EncodeInstruction(line, ops, out, offset, env);
  // An x86 instruction is at most 15 bytes long, so indexes 15 to 31 must still hold the sentinel.
  // The check also runs when the encoder reported an error, since a refused line must not spill
  // over either. Bytes between the returned length and index 15 are left unchecked. The longest
  // encodings in the tables have 14 bytes, such as the 32-bit add with two prefixes, a segment
  // override, a full displacement and a full immediate in 16-bit code.
  for (int i = 15; i < 32; ++i) EXPECT_EQ(out[i], Sentinel) << text << ": byte " << i << " written";
  return r;
}

// The result as the tables write it: bytes, or the error code.
std::string Result(int r, const uint8_t* out) { return r > 0 ? HexBytes(out, r) : std::to_string(r); }

// One line in both modes: the expected bytes (or error code) and objdump's
// reading of those bytes in Intel syntax.
struct EncodeCase {
  // Numbers in the typed text are hexadecimal without a marker: "int 21" must give CD 21 and "aam
  // 10" must give D4 10. Write new rows the same way, or the expected bytes will not match.
  const char* line;
  // Compared as text with what Result returns, so the spelling has to match exactly: two-digit
  // upper-case bytes with single spaces, or a decimal error code. A return of zero would be
  // printed as "0", which no row expects, so an encoder that reports success without emitting a
  // byte fails the row.
  const char* result16;
  // Left empty in rows that expect an error, because only lines that produced bytes are passed to
  // objdump. The text is objdump's own spelling, which can differ from the typed one: "setz [bx]"
  // comes back as "sete BYTE PTR [bx]", and the D6 byte of "setalc" as "(bad)".
  const char* objdump16;
  // The operand-size prefix 66 and the address-size prefix 67 are needed when the instruction
  // departs from the mode's default, so they tend to swap sides between the columns. "mov ax,[bp]"
  // is 8B 46 00 in 16-bit code and 66 67 8B 46 00 here, while "mov eax,[ebp]" has both prefixes in
  // 16-bit code and neither here. Byte operations need no 66, as "mov bl,[bx]" shows with 67 8A
  // 1F.
  const char* result32;
  // Kept apart from the 16-bit text because the same bytes can read differently. "push -7f" is 6A
  // 81 in both modes, but the byte is extended to the operand size, so objdump prints 0xff81 in
  // one and 0xffffff81 in the other.
  const char* objdump32;
};

// In these rows -2 answers an unknown mnemonic, -4 an operand size that is missing or does not
// fit, and -1 other refused operands, though some groups answer a wrong size with -1, as "lea
// al,[bx]" does. The short immediate form depends on the value as typed, from -7f to 7f: "add
// bx,-1" becomes 83 C3 FF, but "add bx,0ffffh" keeps the full word in 81 C3 FF FF although both
// add the same number. "push -80" is already outside that range and becomes 68 80 FF in 16-bit
// code.
const EncodeCase Encodings[] = {
    // Examples of the instruction set's reference cases.
    {"mov ax,bx", "8B C3", "mov ax,bx", "66 8B C3", "mov ax,bx"},
    {"add ax,5", "05 05 00", "add ax,0x5", "66 05 05 00", "add ax,0x5"},
    {"add bx,-1", "83 C3 FF", "add bx,0xffff", "66 83 C3 FF", "add bx,0xffff"},
    {"add bx,0ffffh", "81 C3 FF FF", "add bx,0xffff", "66 81 C3 FF FF", "add bx,0xffff"},
    {"add bl,100", "-1", "", "-1", ""},
    {"add al,1234", "04 34", "add al,0x34", "04 34", "add al,0x34"},
    {"mov [bx],5", "-4", "", "-4", ""},
    {"mov word ptr [bx],5", "C7 07 05 00", "mov WORD PTR [bx],0x5", "66 67 C7 07 05 00", "mov WORD PTR [bx],0x5"},
    {"mov ax,[1234]", "A1 34 12", "mov ax,ds:0x1234", "66 67 A1 34 12", "addr16 mov ax,ds:0x1234"},
    {"mov ax,[bp]", "8B 46 00", "mov ax,WORD PTR [bp+0x0]", "66 67 8B 46 00", "mov ax,WORD PTR [bp+0x0]"},
    {"push 7f", "6A 7F", "push 0x7f", "6A 7F", "push 0x7f"},
    {"push 80", "68 80 00", "push 0x80", "68 80 00 00 00", "push 0x80"},
    {"push -7f", "6A 81", "push 0xff81", "6A 81", "push 0xffffff81"},
    {"push -80", "68 80 FF", "push 0xff80", "68 80 FF FF FF", "push 0xffffff80"},
    {"jmp 1234:5678", "EA 78 56 34 12", "jmp 0x1234:0x5678", "EA 78 56 00 00 34 12", "jmp 0x1234:0x5678"},
    {"rep movsd", "66 F3 A5", "rep movs DWORD PTR es:[di],DWORD PTR ds:[si]", "F3 A5",
     "rep movs DWORD PTR es:[edi],DWORD PTR ds:[esi]"},
    {"rep", "F3", "repz", "F3", "repz"},
    {"lock", "F0", "lock", "F0", "lock"},
    {"lock add [bx],ax", "-1", "", "-1", ""},
    {"shl ax,1", "D1 E0", "shl ax,1", "66 D1 E0", "shl ax,1"},
    {"shl ax,cl", "D3 E0", "shl ax,cl", "66 D3 E0", "shl ax,cl"},
    {"shl ax,3", "C1 E0 03", "shl ax,0x3", "66 C1 E0 03", "shl ax,0x3"},
    {"xchg ax,bx", "93", "xchg bx,ax", "66 93", "xchg bx,ax"},
    {"xchg al,bl", "86 C3", "xchg bl,al", "86 C3", "xchg bl,al"},
    {"int 3", "CC", "int3", "CC", "int3"},
    {"int 21", "CD 21", "int 0x21", "CD 21", "int 0x21"},
    {"ret", "C3", "ret", "C3", "ret"},
    {"retf 8", "CA 08 00", "retf 0x8", "CA 08 00", "retf 0x8"},
    {"enter 10,0", "C8 10 00 00", "enter 0x10,0x0", "C8 10 00 00", "enter 0x10,0x0"},
    {"imul ax,bx,5", "6B C3 05", "imul ax,bx,0x5", "66 6B C3 05", "imul ax,bx,0x5"},
    // movzx/movsx, setcc, imul, shld/shrd.
    {"movzx ax,bl", "0F B6 C3", "movzx ax,bl", "66 0F B6 C3", "movzx ax,bl"},
    {"in al,dx", "EC", "in al,dx", "EC", "in al,dx"},
    {"in ax,dx", "ED", "in ax,dx", "66 ED", "in ax,dx"},
    {"out dx,al", "EE", "out dx,al", "EE", "out dx,al"},
    {"mov eax,[ebp]", "66 67 8B 45 00", "mov eax,DWORD PTR [ebp+0x0]", "8B 45 00", "mov eax,DWORD PTR [ebp+0x0]"},
    {"mov eax,[esp]", "66 67 8B 04 24", "mov eax,DWORD PTR [esp]", "8B 04 24", "mov eax,DWORD PTR [esp]"},
    {"lea eax,[eax*4]", "66 67 8D 04 85 00 00 00 00", "lea eax,[eax*4+0x0]", "8D 04 85 00 00 00 00",
     "lea eax,[eax*4+0x0]"},
    // No operands, ASCII adjust, prefixes written as instructions.
    {"aaa", "37", "aaa", "37", "aaa"},
    {"aad", "D5 0A", "aad 0xa", "D5 0A", "aad 0xa"},
    {"aad 7", "D5 07", "aad 0x7", "D5 07", "aad 0x7"},
    {"aam 10", "D4 10", "aam 0x10", "D4 10", "aam 0x10"},
    {"aam 100", "-1", "", "-1", ""},
    {"daa", "27", "daa", "27", "daa"},
    {"nop", "90", "nop", "90", "nop"},
    {"wait", "9B", "fwait", "9B", "fwait"},
    {"hlt", "F4", "hlt", "F4", "hlt"},
    {"cld", "FC", "cld", "FC", "cld"},
    {"xlat", "D7", "xlat BYTE PTR ds:[bx]", "D7", "xlat BYTE PTR ds:[ebx]"},
    {"leave", "C9", "leave", "C9", "leave"},
    {"setalc", "D6", "(bad)", "D6", "(bad)"},
    {"es:", "26", "es", "26", "es"},
    {"fs:", "64", "fs", "64", "fs"},
    {"rep nop", "-1", "", "-1", ""},
    {"nop ax", "-1", "", "-1", ""},
    // One-operand arithmetic and inc/dec.
    {"div bl", "F6 F3", "div bl", "F6 F3", "div bl"},
    {"idiv cx", "F7 F9", "idiv cx", "66 F7 F9", "idiv cx"},
    {"mul dword ptr [bx]", "66 F7 27", "mul DWORD PTR [bx]", "67 F7 27", "mul DWORD PTR [bx]"},
    {"neg byte ptr [si+5]", "F6 5C 05", "neg BYTE PTR [si+0x5]", "67 F6 5C 05", "neg BYTE PTR [si+0x5]"},
    {"not eax", "66 F7 D0", "not eax", "F7 D0", "not eax"},
    {"neg", "-4", "", "-4", ""},
    {"neg 5", "-4", "", "-4", ""},
    {"div ax,bx", "-1", "", "-1", ""},
    {"inc al", "FE C0", "inc al", "FE C0", "inc al"},
    {"inc ax", "40", "inc ax", "66 40", "inc ax"},
    {"inc eax", "66 40", "inc eax", "40", "inc eax"},
    {"dec di", "4F", "dec di", "66 4F", "dec di"},
    {"inc word ptr [bx]", "FF 07", "inc WORD PTR [bx]", "66 67 FF 07", "inc WORD PTR [bx]"},
    {"dec byte ptr es:[bp+di+10]", "26 FE 4B 10", "dec BYTE PTR es:[bp+di+0x10]", "67 26 FE 4B 10",
     "dec BYTE PTR es:[bp+di+0x10]"},
    {"inc [bx]", "-4", "", "-4", ""},
    // Two-operand arithmetic: accumulator, sign-extended byte and full immediates.
    {"add ax,bx", "03 C3", "add ax,bx", "66 03 C3", "add ax,bx"},
    {"add [bx],ax", "01 07", "add WORD PTR [bx],ax", "66 67 01 07", "add WORD PTR [bx],ax"},
    {"add ax,[bx+si]", "03 00", "add ax,WORD PTR [bx+si]", "66 67 03 00", "add ax,WORD PTR [bx+si]"},
    {"adc al,[1234]", "12 06 34 12", "adc al,BYTE PTR ds:0x1234", "67 12 06 34 12", "adc al,BYTE PTR ds:0x1234"},
    {"sub eax,ecx", "66 2B C1", "sub eax,ecx", "2B C1", "sub eax,ecx"},
    {"or ax,80", "0D 80 00", "or ax,0x80", "66 0D 80 00", "or ax,0x80"},
    {"or eax,80", "66 0D 80 00 00 00", "or eax,0x80", "0D 80 00 00 00", "or eax,0x80"},
    {"or eax,7f", "66 83 C8 7F", "or eax,0x7f", "83 C8 7F", "or eax,0x7f"},
    {"and eax,-80", "66 25 80 FF FF FF", "and eax,0xffffff80", "25 80 FF FF FF", "and eax,0xffffff80"},
    {"and eax,-81", "66 25 7F FF FF FF", "and eax,0xffffff7f", "25 7F FF FF FF", "and eax,0xffffff7f"},
    {"xor ax,-80", "35 80 FF", "xor ax,0xff80", "66 35 80 FF", "xor ax,0xff80"},
    {"cmp al,-80", "3C 80", "cmp al,0x80", "3C 80", "cmp al,0x80"},
    {"cmp cl,0ff", "80 F9 FF", "cmp cl,0xff", "80 F9 FF", "cmp cl,0xff"},
    {"cmp cl,-100", "-1", "", "-1", ""},
    {"sbb byte ptr [bx],100", "-1", "", "-1", ""},
    {"sbb word ptr [bx],7f", "83 1F 7F", "sbb WORD PTR [bx],0x7f", "66 67 83 1F 7F", "sbb WORD PTR [bx],0x7f"},
    {"sbb word ptr [bx],80", "81 1F 80 00", "sbb WORD PTR [bx],0x80", "66 67 81 1F 80 00", "sbb WORD PTR [bx],0x80"},
    {"sbb dword ptr [di+1234],12345678", "66 81 9D 34 12 78 56 34 12", "sbb DWORD PTR [di+0x1234],0x12345678",
     "67 81 9D 34 12 78 56 34 12", "sbb DWORD PTR [di+0x1234],0x12345678"},
    {"add ax,bl", "-4", "", "-4", ""},
    {"add [bx],5", "-4", "", "-4", ""},
    {"add pword ptr [bx],5", "-4", "", "-4", ""},
    {"add ax,es", "-1", "", "-1", ""},
    {"add 5,ax", "-1", "", "-1", ""},
    // String instructions and repeat prefixes.
    {"movsb", "A4", "movs BYTE PTR es:[di],BYTE PTR ds:[si]", "A4", "movs BYTE PTR es:[edi],BYTE PTR ds:[esi]"},
    {"movsw", "A5", "movs WORD PTR es:[di],WORD PTR ds:[si]", "66 A5", "movs WORD PTR es:[edi],WORD PTR ds:[esi]"},
    {"movsd", "66 A5", "movs DWORD PTR es:[di],DWORD PTR ds:[si]", "A5", "movs DWORD PTR es:[edi],DWORD PTR ds:[esi]"},
    {"cmpsb", "A6", "cmps BYTE PTR ds:[si],BYTE PTR es:[di]", "A6", "cmps BYTE PTR ds:[esi],BYTE PTR es:[edi]"},
    {"stosw", "AB", "stos WORD PTR es:[di],ax", "66 AB", "stos WORD PTR es:[edi],ax"},
    {"lodsd", "66 AD", "lods eax,DWORD PTR ds:[si]", "AD", "lods eax,DWORD PTR ds:[esi]"},
    {"scasd", "66 AF", "scas eax,DWORD PTR es:[di]", "AF", "scas eax,DWORD PTR es:[edi]"},
    {"insb", "6C", "ins BYTE PTR es:[di],dx", "6C", "ins BYTE PTR es:[edi],dx"},
    {"insw", "6D", "ins WORD PTR es:[di],dx", "66 6D", "ins WORD PTR es:[edi],dx"},
    {"insd", "66 6D", "ins DWORD PTR es:[di],dx", "6D", "ins DWORD PTR es:[edi],dx"},
    {"outsb", "6E", "outs dx,BYTE PTR ds:[si]", "6E", "outs dx,BYTE PTR ds:[esi]"},
    {"outsw", "6F", "outs dx,WORD PTR ds:[si]", "66 6F", "outs dx,WORD PTR ds:[esi]"},
    {"outsd", "66 6F", "outs dx,DWORD PTR ds:[si]", "6F", "outs dx,DWORD PTR ds:[esi]"},
    {"rep stosb", "F3 AA", "rep stos BYTE PTR es:[di],al", "F3 AA", "rep stos BYTE PTR es:[edi],al"},
    {"repe cmpsw", "F3 A7", "repz cmps WORD PTR ds:[si],WORD PTR es:[di]", "66 F3 A7",
     "repz cmps WORD PTR ds:[esi],WORD PTR es:[edi]"},
    {"repz scasb", "F3 AE", "repz scas al,BYTE PTR es:[di]", "F3 AE", "repz scas al,BYTE PTR es:[edi]"},
    {"repne scasb", "F2 AE", "repnz scas al,BYTE PTR es:[di]", "F2 AE", "repnz scas al,BYTE PTR es:[edi]"},
    {"repnz cmpsd", "66 F2 A7", "repnz cmps DWORD PTR ds:[si],DWORD PTR es:[di]", "F2 A7",
     "repnz cmps DWORD PTR ds:[esi],DWORD PTR es:[edi]"},
    {"rep movsb ax", "-1", "", "-1", ""},
    {"movsb 5", "-1", "", "-1", ""},
    // Shifts and rotates.
    {"shl al,1", "D0 E0", "shl al,1", "D0 E0", "shl al,1"},
    {"shr byte ptr [bx],cl", "D2 2F", "shr BYTE PTR [bx],cl", "67 D2 2F", "shr BYTE PTR [bx],cl"},
    {"sar eax,10", "66 C1 F8 10", "sar eax,0x10", "C1 F8 10", "sar eax,0x10"},
    {"rol word ptr [bx],1", "D1 07", "rol WORD PTR [bx],1", "66 67 D1 07", "rol WORD PTR [bx],1"},
    {"rcr dx,0ff", "C1 DA FF", "rcr dx,0xff", "66 C1 DA FF", "rcr dx,0xff"},
    {"rcl dx,100", "-1", "", "-1", ""},
    {"sal bx,2", "C1 E3 02", "shl bx,0x2", "66 C1 E3 02", "shl bx,0x2"},
    {"shl [bx],1", "-4", "", "-4", ""},
    {"shl ax,cx", "-1", "", "-1", ""},
    {"shl ax,bl", "-1", "", "-1", ""},
    {"shl ax", "-1", "", "-1", ""},
    // int and the pairs that differ by operand size.
    {"int 0ff", "CD FF", "int 0xff", "CD FF", "int 0xff"},
    {"int 100", "-1", "", "-1", ""},
    {"int", "-1", "", "-1", ""},
    {"int ax", "-1", "", "-1", ""},
    {"pushad", "66 60", "pushad", "60", "pusha"},
    {"popad", "66 61", "popad", "61", "popa"},
    {"cwde", "66 98", "cwde", "98", "cwde"},
    {"cdq", "66 99", "cdq", "99", "cdq"},
    {"pushfd", "66 9C", "pushfd", "9C", "pushf"},
    {"popfd", "66 9D", "popfd", "9D", "popf"},
    {"iretd", "66 CF", "iretd", "CF", "iret"},
    {"pusha", "60", "pusha", "66 60", "pushaw"},
    {"popa", "61", "popa", "66 61", "popaw"},
    {"cbw", "98", "cbw", "66 98", "cbw"},
    {"cwd", "99", "cwd", "66 99", "cwd"},
    {"pushf", "9C", "pushf", "66 9C", "pushfw"},
    {"popf", "9D", "popf", "66 9D", "popfw"},
    {"iret", "CF", "iret", "66 CF", "iretw"},
    // lea and the far-pointer loads; only the register gives the operand size.
    {"lea ax,[bx+si+5]", "8D 40 05", "lea ax,[bx+si+0x5]", "66 67 8D 40 05", "lea ax,[bx+si+0x5]"},
    {"lea eax,[ebx+ecx*2]", "66 67 8D 04 4B", "lea eax,[ebx+ecx*2]", "8D 04 4B", "lea eax,[ebx+ecx*2]"},
    {"les di,[bp+4]", "C4 7E 04", "les di,DWORD PTR [bp+0x4]", "66 67 C4 7E 04", "les di,DWORD PTR [bp+0x4]"},
    {"lds si,[1234]", "C5 36 34 12", "lds si,DWORD PTR ds:0x1234", "66 67 C5 36 34 12", "lds si,DWORD PTR ds:0x1234"},
    {"lss sp,[bx]", "0F B2 27", "lss sp,DWORD PTR [bx]", "66 67 0F B2 27", "lss sp,DWORD PTR [bx]"},
    {"lfs ax,[bx]", "0F B4 07", "lfs ax,DWORD PTR [bx]", "66 67 0F B4 07", "lfs ax,DWORD PTR [bx]"},
    {"lgs eax,[esi]", "66 67 0F B5 06", "lgs eax,FWORD PTR [esi]", "0F B5 06", "lgs eax,FWORD PTR [esi]"},
    {"lea al,[bx]", "-1", "", "-1", ""},
    {"lea ax,bx", "-1", "", "-1", ""},
    {"les ax,dword ptr [bx]", "C4 07", "les ax,DWORD PTR [bx]", "66 67 C4 07", "les ax,DWORD PTR [bx]"},
    {"lea eax,word ptr [bx]", "66 8D 07", "lea eax,[bx]", "67 8D 07", "lea eax,[bx]"},
    // mov in all its forms.
    {"mov al,bl", "8A C3", "mov al,bl", "8A C3", "mov al,bl"},
    {"mov bl,[bx]", "8A 1F", "mov bl,BYTE PTR [bx]", "67 8A 1F", "mov bl,BYTE PTR [bx]"},
    {"mov [bx+di],cx", "89 09", "mov WORD PTR [bx+di],cx", "66 67 89 09", "mov WORD PTR [bx+di],cx"},
    {"mov al,[1234]", "A0 34 12", "mov al,ds:0x1234", "67 A0 34 12", "addr16 mov al,ds:0x1234"},
    {"mov [1234],ax", "A3 34 12", "mov ds:0x1234,ax", "66 67 A3 34 12", "addr16 mov ds:0x1234,ax"},
    {"mov eax,[12345678]", "66 67 A1 78 56 34 12", "addr32 mov eax,ds:0x12345678", "A1 78 56 34 12",
     "mov eax,ds:0x12345678"},
    {"mov [12345678],al", "67 A2 78 56 34 12", "addr32 mov ds:0x12345678,al", "A2 78 56 34 12", "mov ds:0x12345678,al"},
    {"mov al,es:[1234]", "26 A0 34 12", "mov al,es:0x1234", "67 26 A0 34 12", "addr16 mov al,es:0x1234"},
    {"mov ax,[si]", "8B 04", "mov ax,WORD PTR [si]", "66 67 8B 04", "mov ax,WORD PTR [si]"},
    {"mov ax,es", "8C C0", "mov ax,es", "66 8C C0", "mov ax,es"},
    {"mov es,ax", "8E C0", "mov es,ax", "66 8E C0", "mov es,ax"},
    {"mov ds,[bx]", "8E 1F", "mov ds,WORD PTR [bx]", "66 67 8E 1F", "data16 mov ds,WORD PTR [bx]"},
    {"mov [bx],ss", "8C 17", "mov WORD PTR [bx],ss", "67 8C 17", "mov WORD PTR [bx],ss"},
    {"mov cs,ax", "-1", "", "-1", ""},
    {"mov eax,es", "-4", "", "-4", ""},
    {"mov al,5", "B0 05", "mov al,0x5", "B0 05", "mov al,0x5"},
    {"mov cx,1234", "B9 34 12", "mov cx,0x1234", "66 B9 34 12", "mov cx,0x1234"},
    {"mov ebx,12345678", "66 BB 78 56 34 12", "mov ebx,0x12345678", "BB 78 56 34 12", "mov ebx,0x12345678"},
    {"mov ax,12345", "B8 45 23", "mov ax,0x2345", "66 B8 45 23", "mov ax,0x2345"},
    {"mov byte ptr [bx],5", "C6 07 05", "mov BYTE PTR [bx],0x5", "67 C6 07 05", "mov BYTE PTR [bx],0x5"},
    {"mov dword ptr [bp],12345678", "66 C7 46 00 78 56 34 12", "mov DWORD PTR [bp+0x0],0x12345678",
     "67 C7 46 00 78 56 34 12", "mov DWORD PTR [bp+0x0],0x12345678"},
    {"mov eax,cr0", "0F 20 C0", "mov eax,cr0", "0F 20 C0", "mov eax,cr0"},
    {"mov cr3,ebx", "0F 22 DB", "mov cr3,ebx", "0F 22 DB", "mov cr3,ebx"},
    {"mov edx,dr7", "0F 21 FA", "mov edx,dr7", "0F 21 FA", "mov edx,dr7"},
    {"mov dr6,eax", "0F 23 F0", "mov dr6,eax", "0F 23 F0", "mov dr6,eax"},
    {"mov esi,tr6", "0F 24 F6", "mov esi,tr6", "0F 24 F6", "mov esi,tr6"},
    {"mov tr7,ecx", "0F 26 F9", "mov tr7,ecx", "0F 26 F9", "mov tr7,ecx"},
    {"mov ax,cr0", "-4", "", "-4", ""},
    {"mov es,ds", "-1", "", "-1", ""},
    {"mov 5,ax", "-1", "", "-1", ""},
    {"mov ax,bl", "-4", "", "-4", ""},
    {"mov ax,[bx],5", "-1", "", "-1", ""},
    // push and pop; a segment register is a word, so 32-bit code takes 66h.
    {"push ax", "50", "push ax", "66 50", "push ax"},
    {"push eax", "66 50", "push eax", "50", "push eax"},
    {"pop di", "5F", "pop di", "66 5F", "pop di"},
    {"push es", "06", "push es", "66 06", "pushw es"},
    {"push cs", "0E", "push cs", "66 0E", "pushw cs"},
    {"push ss", "16", "push ss", "66 16", "pushw ss"},
    {"push ds", "1E", "push ds", "66 1E", "pushw ds"},
    {"pop es", "07", "pop es", "66 07", "popw es"},
    {"pop ss", "17", "pop ss", "66 17", "popw ss"},
    {"pop ds", "1F", "pop ds", "66 1F", "popw ds"},
    {"pop cs", "-1", "", "-1", ""},
    {"push fs", "0F A0", "push fs", "66 0F A0", "pushw fs"},
    {"push gs", "0F A8", "push gs", "66 0F A8", "pushw gs"},
    {"pop fs", "0F A1", "pop fs", "66 0F A1", "popw fs"},
    {"pop gs", "0F A9", "pop gs", "66 0F A9", "popw gs"},
    {"push [bx]", "FF 37", "push WORD PTR [bx]", "67 FF 37", "push DWORD PTR [bx]"},
    {"push word ptr [bx]", "FF 37", "push WORD PTR [bx]", "66 67 FF 37", "push WORD PTR [bx]"},
    {"push dword ptr [bx]", "66 FF 37", "push DWORD PTR [bx]", "67 FF 37", "push DWORD PTR [bx]"},
    {"pop [bx+si]", "8F 00", "pop WORD PTR [bx+si]", "67 8F 00", "pop DWORD PTR [bx+si]"},
    {"pop dword ptr [eax]", "66 67 8F 00", "pop DWORD PTR [eax]", "8F 00", "pop DWORD PTR [eax]"},
    {"push 5", "6A 05", "push 0x5", "6A 05", "push 0x5"},
    {"push 1234", "68 34 12", "push 0x1234", "68 34 12 00 00", "push 0x1234"},
    {"push 12345678", "68 78 56", "push 0x5678", "68 78 56 34 12", "push 0x12345678"},
    {"pop 5", "-1", "", "-1", ""},
    {"push al", "-1", "", "-1", ""},
    {"push byte ptr [bx]", "-1", "", "-1", ""},
    {"push ax,bx", "-1", "", "-1", ""},
    // xchg and ret.
    {"xchg ax,ax", "90", "nop", "66 90", "xchg ax,ax"},
    {"xchg cx,ax", "91", "xchg cx,ax", "66 91", "xchg cx,ax"},
    {"xchg eax,edx", "66 92", "xchg edx,eax", "92", "xchg edx,eax"},
    {"xchg bx,cx", "87 D9", "xchg cx,bx", "66 87 D9", "xchg cx,bx"},
    {"xchg al,[bx]", "86 07", "xchg BYTE PTR [bx],al", "67 86 07", "xchg BYTE PTR [bx],al"},
    {"xchg [bx],ax", "87 07", "xchg WORD PTR [bx],ax", "66 67 87 07", "xchg WORD PTR [bx],ax"},
    {"xchg ax,bl", "-4", "", "-4", ""},
    {"xchg ax,5", "-1", "", "-1", ""},
    {"ret 8", "C2 08 00", "ret 0x8", "C2 08 00", "ret 0x8"},
    {"retn", "C3", "ret", "C3", "ret"},
    {"retn 10", "C2 10 00", "ret 0x10", "C2 10 00", "ret 0x10"},
    {"retf", "CB", "retf", "CB", "retf"},
    {"ret ax", "-1", "", "-1", ""},
    // 286/386 system and bit instructions.
    {"arpl ax,bx", "63 D8", "arpl ax,bx", "66 63 D8", "data16 arpl ax,bx"},
    {"arpl [bx],cx", "63 0F", "arpl WORD PTR [bx],cx", "67 63 0F", "arpl WORD PTR [bx],cx"},
    {"arpl word ptr [bx],cx", "63 0F", "arpl WORD PTR [bx],cx", "66 67 63 0F", "data16 arpl WORD PTR [bx],cx"},
    {"arpl eax,bx", "-1", "", "-1", ""},
    {"arpl ax,ebx", "-1", "", "-1", ""},
    {"bound ax,[bx]", "62 07", "bound ax,DWORD PTR [bx]", "66 67 62 07", "bound ax,DWORD PTR [bx]"},
    {"bound eax,[ebx]", "66 67 62 03", "bound eax,QWORD PTR [ebx]", "62 03", "bound eax,QWORD PTR [ebx]"},
    {"bound ax,bx", "-1", "", "-1", ""},
    {"lar ax,bx", "0F 02 C3", "lar ax,bx", "66 0F 02 C3", "lar ax,bx"},
    {"lsl eax,[bx]", "66 0F 03 07", "lsl eax,WORD PTR [bx]", "67 0F 03 07", "lsl eax,WORD PTR [bx]"},
    {"bsf cx,dx", "0F BC CA", "bsf cx,dx", "66 0F BC CA", "bsf cx,dx"},
    {"bsr eax,[esi+4]", "66 67 0F BD 46 04", "bsr eax,DWORD PTR [esi+0x4]", "0F BD 46 04",
     "bsr eax,DWORD PTR [esi+0x4]"},
    {"lar al,bl", "-1", "", "-1", ""},
    {"bt ax,bx", "0F A3 D8", "bt ax,bx", "66 0F A3 D8", "bt ax,bx"},
    {"bts [bx],ax", "0F AB 07", "bts WORD PTR [bx],ax", "66 67 0F AB 07", "bts WORD PTR [bx],ax"},
    {"btr eax,5", "66 0F BA F0 05", "btr eax,0x5", "0F BA F0 05", "btr eax,0x5"},
    {"btc dword ptr [bx],1f", "66 0F BA 3F 1F", "btc DWORD PTR [bx],0x1f", "67 0F BA 3F 1F", "btc DWORD PTR [bx],0x1f"},
    {"bt ax,100", "-1", "", "-1", ""},
    {"bt ax,0ff", "0F BA E0 FF", "bt ax,0xff", "66 0F BA E0 FF", "bt ax,0xff"},
    {"bt ax,-1", "-1", "", "-1", ""},
    {"btc word ptr [bx],-1", "-1", "", "-1", ""},
    {"bt [bx],5", "-1", "", "-1", ""},
    {"bt ax,ebx", "-1", "", "-1", ""},
    {"clts", "0F 06", "clts", "0F 06", "clts"},
    {"loadall286", "0F 05", "syscall", "0F 05", "syscall"},
    {"loadall386", "0F 07", "sysret", "0F 07", "sysret"},
    {"enter 100,3", "C8 00 01 03", "enter 0x100,0x3", "C8 00 01 03", "enter 0x100,0x3"},
    {"enter 10000,0", "-1", "", "-1", ""},
    {"enter 10,100", "-1", "", "-1", ""},
    {"enter ax,5", "-1", "", "-1", ""},
    {"sgdt [bx]", "0F 01 07", "sgdtw [bx]", "67 0F 01 07", "sgdtd [bx]"},
    {"sidt [ebx]", "67 0F 01 0B", "sidtw [ebx]", "0F 01 0B", "sidtd [ebx]"},
    {"lgdt pword ptr [bx]", "0F 01 17", "lgdtw [bx]", "67 0F 01 17", "lgdtd [bx]"},
    {"lidt [1234]", "0F 01 1E 34 12", "lidtw ds:0x1234", "67 0F 01 1E 34 12", "lidtd ds:0x1234"},
    {"lgdt ax", "-1", "", "-1", ""},
    {"sldt ax", "0F 00 C0", "sldt ax", "66 0F 00 C0", "sldt ax"},
    {"str [bx]", "0F 00 0F", "str WORD PTR [bx]", "67 0F 00 0F", "str WORD PTR [bx]"},
    {"lldt word ptr [bx]", "0F 00 17", "lldt WORD PTR [bx]", "66 67 0F 00 17", "data16 lldt WORD PTR [bx]"},
    {"ltr dx", "0F 00 DA", "ltr dx", "66 0F 00 DA", "data16 ltr dx"},
    {"verr ax", "0F 00 E0", "verr ax", "66 0F 00 E0", "data16 verr ax"},
    {"verw [bx]", "0F 00 2F", "verw WORD PTR [bx]", "67 0F 00 2F", "verw WORD PTR [bx]"},
    {"smsw ax", "0F 01 E0", "smsw ax", "66 0F 01 E0", "smsw ax"},
    {"lmsw [bx]", "0F 01 37", "lmsw WORD PTR [bx]", "67 0F 01 37", "lmsw WORD PTR [bx]"},
    {"sldt eax", "-1", "", "-1", ""},
    {"sldt al", "-1", "", "-1", ""},
    {"movzx eax,bl", "66 0F B6 C3", "movzx eax,bl", "0F B6 C3", "movzx eax,bl"},
    {"movzx eax,bx", "66 0F B7 C3", "movzx eax,bx", "0F B7 C3", "movzx eax,bx"},
    {"movsx ax,byte ptr [bx]", "0F BE 07", "movsx ax,BYTE PTR [bx]", "66 67 0F BE 07", "movsx ax,BYTE PTR [bx]"},
    {"movsx eax,word ptr [bx]", "66 0F BF 07", "movsx eax,WORD PTR [bx]", "67 0F BF 07", "movsx eax,WORD PTR [bx]"},
    {"movzx eax,[bx]", "-1", "", "-1", ""},
    {"movzx al,bl", "-1", "", "-1", ""},
    {"movsx eax,ecx", "-1", "", "-1", ""},
    {"seta al", "0F 97 C0", "seta al", "0F 97 C0", "seta al"},
    {"setne byte ptr [bx]", "0F 95 07", "setne BYTE PTR [bx]", "67 0F 95 07", "setne BYTE PTR [bx]"},
    {"setz [bx]", "0F 94 07", "sete BYTE PTR [bx]", "67 0F 94 07", "sete BYTE PTR [bx]"},
    {"setc ax", "-1", "", "-1", ""},
    {"imul bl", "F6 EB", "imul bl", "F6 EB", "imul bl"},
    {"imul word ptr [bx]", "F7 2F", "imul WORD PTR [bx]", "66 67 F7 2F", "imul WORD PTR [bx]"},
    {"imul ax,5", "6B C0 05", "imul ax,ax,0x5", "66 6B C0 05", "imul ax,ax,0x5"},
    {"imul eax,80", "66 69 C0 80 00 00 00", "imul eax,eax,0x80", "69 C0 80 00 00 00", "imul eax,eax,0x80"},
    {"imul ax,bx", "0F AF C3", "imul ax,bx", "66 0F AF C3", "imul ax,bx"},
    {"imul eax,[ebx]", "66 67 0F AF 03", "imul eax,DWORD PTR [ebx]", "0F AF 03", "imul eax,DWORD PTR [ebx]"},
    {"imul ax,[bx],7f", "6B 07 7F", "imul ax,WORD PTR [bx],0x7f", "66 67 6B 07 7F", "imul ax,WORD PTR [bx],0x7f"},
    {"imul ax,[bx],80", "69 07 80 00", "imul ax,WORD PTR [bx],0x80", "66 67 69 07 80 00", "imul ax,WORD PTR [bx],0x80"},
    {"imul eax,ecx,-80", "66 69 C1 80 FF FF FF", "imul eax,ecx,0xffffff80", "69 C1 80 FF FF FF",
     "imul eax,ecx,0xffffff80"},
    {"imul al,5", "-1", "", "-1", ""},
    {"imul ax,bl", "-1", "", "-1", ""},
    {"imul ax,5,5", "-1", "", "-1", ""},
    {"imul ax,bx,cx", "-1", "", "-1", ""},
    {"shld ax,bx,4", "0F A4 D8 04", "shld ax,bx,0x4", "66 0F A4 D8 04", "shld ax,bx,0x4"},
    {"shrd [bx],cx,cl", "0F AD 0F", "shrd WORD PTR [bx],cx,cl", "66 67 0F AD 0F", "shrd WORD PTR [bx],cx,cl"},
    {"shld eax,ebx,cl", "66 0F A5 D8", "shld eax,ebx,cl", "0F A5 D8", "shld eax,ebx,cl"},
    {"shld al,bl,1", "-1", "", "-1", ""},
    {"shld ax,ebx,1", "-1", "", "-1", ""},
    {"shld ax,5,1", "-1", "", "-1", ""},
    {"shld ax,bx,100", "-1", "", "-1", ""},
    {"shrd ax,bx,0ff", "0F AC D8 FF", "shrd ax,bx,0xff", "66 0F AC D8 FF", "shrd ax,bx,0xff"},
    {"shld ax,bx,-1", "-1", "", "-1", ""},
    {"shld ax,bx,dx", "-1", "", "-1", ""},
    // Indirect and far calls and jumps.
    {"call ax", "FF D0", "call ax", "66 FF D0", "call ax"},
    {"call eax", "66 FF D0", "call eax", "FF D0", "call eax"},
    {"jmp bx", "FF E3", "jmp bx", "66 FF E3", "jmp bx"},
    {"call al", "-4", "", "-4", ""},
    {"call word ptr [bx]", "FF 17", "call WORD PTR [bx]", "66 67 FF 17", "call WORD PTR [bx]"},
    {"call dword ptr [bx]", "FF 1F", "call DWORD PTR [bx]", "67 FF 17", "call DWORD PTR [bx]"},
    {"call pword ptr [bx]", "66 FF 1F", "call FWORD PTR [bx]", "67 FF 1F", "call FWORD PTR [bx]"},
    {"jmp dword ptr es:[di]", "26 FF 2D", "jmp DWORD PTR es:[di]", "67 26 FF 25", "jmp DWORD PTR es:[di]"},
    {"call [bx]", "-4", "", "-4", ""},
    {"call byte ptr [bx]", "-4", "", "-4", ""},
    {"jmp 1234:5678,5", "-1", "", "-1", ""},
    // in/out and test.
    {"in al,5", "E4 05", "in al,0x5", "E4 05", "in al,0x5"},
    {"in ax,60", "E5 60", "in ax,0x60", "66 E5 60", "in ax,0x60"},
    {"in eax,dx", "66 ED", "in eax,dx", "ED", "in eax,dx"},
    {"out 43,al", "E6 43", "out 0x43,al", "E6 43", "out 0x43,al"},
    {"out dx,ax", "EF", "out dx,ax", "66 EF", "out dx,ax"},
    {"out dx,eax", "66 EF", "out dx,eax", "EF", "out dx,eax"},
    {"in bl,dx", "-1", "", "-1", ""},
    {"in al,cx", "-1", "", "-1", ""},
    {"in al,100", "-1", "", "-1", ""},
    {"test al,bl", "84 D8", "test al,bl", "84 D8", "test al,bl"},
    {"test ax,[bx]", "85 07", "test WORD PTR [bx],ax", "66 67 85 07", "test WORD PTR [bx],ax"},
    {"test [bx],cx", "85 0F", "test WORD PTR [bx],cx", "66 67 85 0F", "test WORD PTR [bx],cx"},
    {"test al,5", "A8 05", "test al,0x5", "A8 05", "test al,0x5"},
    {"test ax,1234", "A9 34 12", "test ax,0x1234", "66 A9 34 12", "test ax,0x1234"},
    {"test eax,1", "66 A9 01 00 00 00", "test eax,0x1", "A9 01 00 00 00", "test eax,0x1"},
    {"test cl,5", "F6 C1 05", "test cl,0x5", "F6 C1 05", "test cl,0x5"},
    {"test bx,8000", "F7 C3 00 80", "test bx,0x8000", "66 F7 C3 00 80", "test bx,0x8000"},
    {"test byte ptr [bx],80", "F6 07 80", "test BYTE PTR [bx],0x80", "67 F6 07 80", "test BYTE PTR [bx],0x80"},
    {"test dword ptr [bx],1", "66 F7 07 01 00 00 00", "test DWORD PTR [bx],0x1", "67 F7 07 01 00 00 00",
     "test DWORD PTR [bx],0x1"},
    {"test [bx],1", "-4", "", "-4", ""},
    {"test ax,bl", "-4", "", "-4", ""},
    // Unknown mnemonics and misplaced prefixes or operands.
    {"foo", "-2", "", "-2", ""},
    {"esc", "-2", "", "-2", ""},
    {"repe", "F3", "repz", "F3", "repz"},
    {"rep repe", "-2", "", "-2", ""},
    {"rep foo", "-2", "", "-2", ""},
    {"mov ax,bx,cx", "-1", "", "-1", ""},
    {"add ax,bx,1", "-1", "", "-1", ""},
    // A third operand is refused before the mnemonic is judged.
    {"foo 1,2,3", "-1", "", "-1", ""},
    {"esc 1,2,3", "-1", "", "-1", ""},
    // A repeat prefix before a non-string instruction: the group's own checks
    // answer, so a missing size is named where the group needs one.
    {"rep add", "-4", "", "-4", ""},
    {"rep mov", "-4", "", "-4", ""},
    {"rep xchg", "-4", "", "-4", ""},
    {"rep test", "-4", "", "-4", ""},
    {"rep neg", "-4", "", "-4", ""},
    {"rep inc", "-4", "", "-4", ""},
    {"rep shl", "-4", "", "-4", ""},
    {"rep imul", "-4", "", "-4", ""},
    {"rep add ,5", "-4", "", "-4", ""},
    {"rep mov ,ax", "-1", "", "-1", ""},
    {"rep aad", "-1", "", "-1", ""},
    {"rep push", "-1", "", "-1", ""},
    {"rep ret", "-1", "", "-1", ""},
    {"rep jmp", "-1", "", "-1", ""},
    {"rep ,ax", "-2", "", "-2", ""},
    // Addressing: 16-bit forms, 32-bit forms with SIB, esp and ebp, overrides.
    {"mov ax,[bx]", "8B 07", "mov ax,WORD PTR [bx]", "66 67 8B 07", "mov ax,WORD PTR [bx]"},
    {"mov ax,[bp+di]", "8B 03", "mov ax,WORD PTR [bp+di]", "66 67 8B 03", "mov ax,WORD PTR [bp+di]"},
    {"mov ax,[bp+si-1]", "8B 42 FF", "mov ax,WORD PTR [bp+si-0x1]", "66 67 8B 42 FF", "mov ax,WORD PTR [bp+si-0x1]"},
    {"mov ax,[bx+di+7f]", "8B 41 7F", "mov ax,WORD PTR [bx+di+0x7f]", "66 67 8B 41 7F", "mov ax,WORD PTR [bx+di+0x7f]"},
    {"mov ax,[bx+80]", "8B 87 80 00", "mov ax,WORD PTR [bx+0x80]", "66 67 8B 87 80 00", "mov ax,WORD PTR [bx+0x80]"},
    {"mov ax,[si-80]", "8B 84 80 FF", "mov ax,WORD PTR [si-0x80]", "66 67 8B 84 80 FF", "mov ax,WORD PTR [si-0x80]"},
    {"mov ax,[di-81]", "8B 85 7F FF", "mov ax,WORD PTR [di-0x81]", "66 67 8B 85 7F FF", "mov ax,WORD PTR [di-0x81]"},
    {"mov ax,[bx+0ffff]", "8B 87 FF FF", "mov ax,WORD PTR [bx-0x1]", "66 67 8B 87 FF FF", "mov ax,WORD PTR [bx-0x1]"},
    {"mov ax,[bx+si+1234]", "8B 80 34 12", "mov ax,WORD PTR [bx+si+0x1234]", "66 67 8B 80 34 12",
     "mov ax,WORD PTR [bx+si+0x1234]"},
    {"mov ax,[bp+0]", "8B 46 00", "mov ax,WORD PTR [bp+0x0]", "66 67 8B 46 00", "mov ax,WORD PTR [bp+0x0]"},
    {"mov ax,[bx][si][-0004]", "8B 40 FC", "mov ax,WORD PTR [bx+si-0x4]", "66 67 8B 40 FC",
     "mov ax,WORD PTR [bx+si-0x4]"},
    {"mov bx,[0]", "8B 1E 00 00", "mov bx,WORD PTR ds:0x0", "66 67 8B 1E 00 00", "mov bx,WORD PTR ds:0x0"},
    {"mov bx,[-1]", "8B 1E FF FF", "mov bx,WORD PTR ds:0xffff", "66 67 8B 1E FF FF", "mov bx,WORD PTR ds:0xffff"},
    {"mov bx,[8000+8000]", "67 8B 1D 00 00 01 00", "addr32 mov bx,WORD PTR ds:0x10000", "66 8B 1D 00 00 01 00",
     "mov bx,WORD PTR ds:0x10000"},
    {"mov eax,[eax]", "66 67 8B 00", "mov eax,DWORD PTR [eax]", "8B 00", "mov eax,DWORD PTR [eax]"},
    {"mov eax,[ecx+7f]", "66 67 8B 41 7F", "mov eax,DWORD PTR [ecx+0x7f]", "8B 41 7F", "mov eax,DWORD PTR [ecx+0x7f]"},
    {"mov eax,[edx+80]", "66 67 8B 82 80 00 00 00", "mov eax,DWORD PTR [edx+0x80]", "8B 82 80 00 00 00",
     "mov eax,DWORD PTR [edx+0x80]"},
    {"mov eax,[ebx-80]", "66 67 8B 83 80 FF FF FF", "mov eax,DWORD PTR [ebx-0x80]", "8B 83 80 FF FF FF",
     "mov eax,DWORD PTR [ebx-0x80]"},
    {"mov eax,[esi-81]", "66 67 8B 86 7F FF FF FF", "mov eax,DWORD PTR [esi-0x81]", "8B 86 7F FF FF FF",
     "mov eax,DWORD PTR [esi-0x81]"},
    {"mov eax,[edi+12345678]", "66 67 8B 87 78 56 34 12", "mov eax,DWORD PTR [edi+0x12345678]", "8B 87 78 56 34 12",
     "mov eax,DWORD PTR [edi+0x12345678]"},
    {"mov eax,[esp+4]", "66 67 8B 44 24 04", "mov eax,DWORD PTR [esp+0x4]", "8B 44 24 04",
     "mov eax,DWORD PTR [esp+0x4]"},
    {"mov eax,[esp-100]", "66 67 8B 84 24 00 FF FF FF", "mov eax,DWORD PTR [esp-0x100]", "8B 84 24 00 FF FF FF",
     "mov eax,DWORD PTR [esp-0x100]"},
    {"mov eax,[ebp+4]", "66 67 8B 45 04", "mov eax,DWORD PTR [ebp+0x4]", "8B 45 04", "mov eax,DWORD PTR [ebp+0x4]"},
    {"mov eax,[eax+ebx]", "66 67 8B 04 18", "mov eax,DWORD PTR [eax+ebx*1]", "8B 04 18",
     "mov eax,DWORD PTR [eax+ebx*1]"},
    {"mov eax,[eax+ebx*2]", "66 67 8B 04 58", "mov eax,DWORD PTR [eax+ebx*2]", "8B 04 58",
     "mov eax,DWORD PTR [eax+ebx*2]"},
    {"mov eax,[eax*2+ebx]", "66 67 8B 04 43", "mov eax,DWORD PTR [ebx+eax*2]", "8B 04 43",
     "mov eax,DWORD PTR [ebx+eax*2]"},
    {"mov eax,[ebp+eax]", "66 67 8B 44 05 00", "mov eax,DWORD PTR [ebp+eax*1+0x0]", "8B 44 05 00",
     "mov eax,DWORD PTR [ebp+eax*1+0x0]"},
    {"mov eax,[eax+ebp]", "66 67 8B 04 28", "mov eax,DWORD PTR [eax+ebp*1]", "8B 04 28",
     "mov eax,DWORD PTR [eax+ebp*1]"},
    {"mov eax,[eax*4+ebp]", "66 67 8B 44 85 00", "mov eax,DWORD PTR [ebp+eax*4+0x0]", "8B 44 85 00",
     "mov eax,DWORD PTR [ebp+eax*4+0x0]"},
    {"mov eax,[ebp*8]", "66 67 8B 04 ED 00 00 00 00", "mov eax,DWORD PTR [ebp*8+0x0]", "8B 04 ED 00 00 00 00",
     "mov eax,DWORD PTR [ebp*8+0x0]"},
    {"mov eax,[eax*2+10]", "66 67 8B 04 45 10 00 00 00", "mov eax,DWORD PTR [eax*2+0x10]", "8B 04 45 10 00 00 00",
     "mov eax,DWORD PTR [eax*2+0x10]"},
    {"mov eax,[esp+eax]", "66 67 8B 04 04", "mov eax,DWORD PTR [esp+eax*1]", "8B 04 04",
     "mov eax,DWORD PTR [esp+eax*1]"},
    {"mov eax,[eax+esp]", "66 67 8B 04 04", "mov eax,DWORD PTR [esp+eax*1]", "8B 04 04",
     "mov eax,DWORD PTR [esp+eax*1]"},
    {"mov eax,[eax*2+esp]", "66 67 8B 04 44", "mov eax,DWORD PTR [esp+eax*2]", "8B 04 44",
     "mov eax,DWORD PTR [esp+eax*2]"},
    // esp cannot be an index: [eax+esp] is taken as [esp+eax]; esp twice or scaled fails.
    {"mov eax,[esp+esp]", "-1", "", "-1", ""},
    {"mov eax,[eax+esp*2]", "-1", "", "-1", ""},
    {"mov eax,[ebx+ecx*8+12345]", "66 67 8B 84 CB 45 23 01 00", "mov eax,DWORD PTR [ebx+ecx*8+0x12345]",
     "8B 84 CB 45 23 01 00", "mov eax,DWORD PTR [ebx+ecx*8+0x12345]"},
    {"mov eax,[esp+ebp*4-80]", "66 67 8B 84 AC 80 FF FF FF", "mov eax,DWORD PTR [esp+ebp*4-0x80]",
     "8B 84 AC 80 FF FF FF", "mov eax,DWORD PTR [esp+ebp*4-0x80]"},
    {"mov eax,[eax][ebx]*4[00010]", "66 67 8B 44 98 10", "mov eax,DWORD PTR [eax+ebx*4+0x10]", "8B 44 98 10",
     "mov eax,DWORD PTR [eax+ebx*4+0x10]"},
    {"mov eax,[00001234][ebx]*4", "66 67 8B 04 9D 34 12 00 00", "mov eax,DWORD PTR [ebx*4+0x1234]",
     "8B 04 9D 34 12 00 00", "mov eax,DWORD PTR [ebx*4+0x1234]"},
    {"mov eax,[12345]", "66 67 A1 45 23 01 00", "addr32 mov eax,ds:0x12345", "A1 45 23 01 00", "mov eax,ds:0x12345"},
    {"mov eax,fs:[ebx+esi]", "66 67 64 8B 04 33", "mov eax,DWORD PTR fs:[ebx+esi*1]", "64 8B 04 33",
     "mov eax,DWORD PTR fs:[ebx+esi*1]"},
    {"mov eax,gs:[12345678]", "66 67 65 A1 78 56 34 12", "addr32 mov eax,gs:0x12345678", "65 A1 78 56 34 12",
     "mov eax,gs:0x12345678"},
    {"mov ax,ds:[bx]", "3E 8B 07", "mov ax,WORD PTR ds:[bx]", "66 67 3E 8B 07", "mov ax,WORD PTR ds:[bx]"},
    {"mov ax,ss:[bp]", "36 8B 46 00", "mov ax,WORD PTR ss:[bp+0x0]", "66 67 36 8B 46 00",
     "mov ax,WORD PTR ss:[bp+0x0]"},
    {"lea eax,[bx]", "66 8D 07", "lea eax,[bx]", "67 8D 07", "lea eax,[bx]"},
    {"lea ax,[eax]", "67 8D 00", "lea ax,[eax]", "66 8D 00", "lea ax,[eax]"},
    // A memory operand without an address; the longest instructions.
    {"mov ax,byte ptr", "-4", "", "-4", ""},
    {"mov ax,es:", "-1", "", "-1", ""},
    {"mov al,es:[12345678]", "67 26 A0 78 56 34 12", "addr32 mov al,es:0x12345678", "26 A0 78 56 34 12",
     "mov al,es:0x12345678"},
    {"mov word ptr es:[eax+ebx*8+12345678],1234", "67 26 C7 84 D8 78 56 34 12 34 12",
     "mov WORD PTR es:[eax+ebx*8+0x12345678],0x1234", "66 26 C7 84 D8 78 56 34 12 34 12",
     "mov WORD PTR es:[eax+ebx*8+0x12345678],0x1234"},
    {"add dword ptr es:[eax+ebx*8+12345678],12345678", "66 67 26 81 84 D8 78 56 34 12 78 56 34 12",
     "add DWORD PTR es:[eax+ebx*8+0x12345678],0x12345678", "26 81 84 D8 78 56 34 12 78 56 34 12",
     "add DWORD PTR es:[eax+ebx*8+0x12345678],0x12345678"},
    {"imul eax,dword ptr es:[eax+ebx*8+12345678],12345678", "66 67 26 69 84 D8 78 56 34 12 78 56 34 12",
     "imul eax,DWORD PTR es:[eax+ebx*8+0x12345678],0x12345678", "26 69 84 D8 78 56 34 12 78 56 34 12",
     "imul eax,DWORD PTR es:[eax+ebx*8+0x12345678],0x12345678"},
    {"mov ax,short 5", "-4", "", "-4", ""},
    {"mov ax,short es:", "-1", "", "-1", ""},
};

// Each mode is handled in two passes. The first encodes the whole table, compares the bytes and
// collects the successful encodings; the second gets objdump's reading of that collection in one
// call and compares it row by row. The expected bytes and objdump guard against different
// mistakes: the first pins down which encoding is chosen, the second shows that the expected bytes
// themselves mean the intended instruction.
TEST(EncodeInstruction, EncodesEachGroupInBothModes) {
  for (int mode : {16, 32}) {
    // Created inside the mode loop, so the 32-bit pass starts empty and objdump is not given
    // 16-bit encodings to read as 32-bit code.
    std::vector<std::vector<uint8_t>> encoded;
    // Runs parallel to the encodings: entry i here is the row that produced entry i there. Refused
    // rows are missing from both, so an index into these lists is not an index into the table. The
    // pointers stay valid because they refer to elements of the constant table itself.
    std::vector<const EncodeCase*> cases;
    for (const EncodeCase& c : Encodings) {
      uint8_t out[32];
      // Offset and base keep their defaults of zero. That suits this table, whose calls and jumps
      // are indirect or far; a relative target depends on the instruction's position and belongs
      // in the jump table below.
      int r = Assemble(c.line, mode, out);
      // objdump alone could not catch a change of form, because several byte sequences can mean
      // the same instruction: 89 D8 would also read as "mov ax,bx", yet the table demands 8B C3. A
      // mismatch is recorded without stopping, so one run lists each row that differs.
      EXPECT_EQ(Result(r, out), mode == 16 ? c.result16 : c.result32) << c.line << " in " << mode << "-bit mode";
      // Error codes have no bytes to decode. The test looks at the actual result and not at the
      // expected one, so a line that should have been refused but was encoded is still shown to
      // objdump, and its empty expected text then fails as well.
      if (r > 0) {
        // Exactly r bytes are copied out, which leaves the sentinel fill behind and makes the
        // entry independent of the buffer that the next row gets.
        encoded.emplace_back(out, out + r);
        cases.push_back(&c);
      }
    }
    // objdump reads every encoded instruction back with the same length and
    // the intended mnemonic and operands.
    std::vector<test::ObjdumpLine> decoded = ObjdumpEach(encoded, mode);
    // This has to stop the test, because the loop below uses one index for both lists and would
    // read past the end of a shorter one. The fatal assertion leaves the whole test function, so a
    // failure in the 16-bit pass also skips the 32-bit pass.
    ASSERT_EQ(decoded.size(), encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
      // The trace is attached to failures until the end of this loop pass. It adds the typed line,
      // the mode and the bytes, which the comparisons of length and text would not show by
      // themselves.
      SCOPED_TRACE(std::string(cases[i]->line) + " in " + std::to_string(mode) +
                   "-bit mode: " + HexBytes(encoded[i].data(), static_cast<int>(encoded[i].size())));
      // A shorter length means objdump finished the instruction before the encoder's last byte,
      // for instance after a superfluous displacement or immediate byte. The text could still look
      // right in that case, so the length is checked separately.
      EXPECT_EQ(decoded[i].length, static_cast<int>(encoded[i].size()));
      EXPECT_EQ(decoded[i].text, mode == 16 ? cases[i]->objdump16 : cases[i]->objdump32);
    }
  }
}

// Relative jumps and calls: the instruction stands at `offset` and targets
// are typed as displayed addresses (file offset plus `base`).
struct JumpCase {
  // One mode per row, unlike the table above, because the instruction's length enters the
  // displacement. "jne 300" at offset 100h has 4 bytes in 16-bit code, so the displacement is 300h
  // - 104h = 1FCh; in 32-bit code it has 6 bytes and the displacement is 1FAh.
  int mode;
  const char* line;
  // Displacements count from the end of the instruction, not from this start. "jmp 300" at 100h in
  // 16-bit code takes 3 bytes, so the bytes after E9 hold 300h - 103h = 1FDh, written low byte
  // first as FD 01.
  uint32_t offset;
  // Taken off the typed target before the distance is computed. With base 1000h, "jmp 1300" at
  // 100h gives the same bytes, E9 FD 01, as "jmp 300" with base zero. Far targets ignore it, since
  // they hold an absolute segment and offset.
  uint32_t base;
  // Uses the same notation as the first table. Here -3 also occurs: the target is well formed, but
  // too far away for the forms that the mnemonic has in this mode.
  const char* result;
  // Shows file offsets and not displayed addresses, because objdump is given the offset but not
  // the base: "jmp 1300" with base 1000h reads back as "jmp 0x300". A target below the base wraps
  // around, so "call 0" with that base reads as 0xfffff000.
  const char* objdump;  // with the instruction at `offset`
};

// The rows stand in pairs on both sides of a limit. At 100h in 16-bit code "jo 8103" needs 8103h -
// 104h = 7FFFh, the largest signed word. "jo 8104" would need 8000h, so it takes the 7-byte form
// with prefix 66 and a dword displacement of 8104h - 107h = 7FFDh. A plain "jmp 8103" needs 8103h
// - 103h = 8000h and is refused with -3 instead of growing that way. Backwards, "jne 82" would
// need -80h as a short jump, so it goes to the near form with 82h - 104h = -82h, stored as 7E FF.
const JumpCase Jumps[] = {
    // A short jump reaches 129 bytes past the instruction's start, not 130;
    // backwards, a displacement of magnitude 80h is refused.
    {16, "jmp short 181", 0x100, 0, "EB 7F", "jmp 0x181"},
    {16, "jmp short 182", 0x100, 0, "-3", ""},
    {16, "jmp short 83", 0x100, 0, "EB 81", "jmp 0x83"},
    {16, "jmp short 82", 0x100, 0, "-3", ""},
    {32, "jmp short 181", 0x100, 0, "EB 7F", "jmp 0x181"},
    {32, "jmp short 182", 0x100, 0, "-3", ""},
    {16, "jmps 120", 0x100, 0, "EB 1E", "jmp 0x120"},
    // A call has no short form: "short" gives the near call.
    {16, "call short 110", 0x100, 0, "E8 0D 00", "call 0x110"},
    {32, "call short 110", 0x100, 0, "E8 0B 00 00 00", "call 0x110"},
    // Conditional jumps grow into their near forms. In 32-bit code the near
    // form always takes a 32-bit displacement: with an operand-size prefix
    // the processor would clear the upper half of the instruction pointer.
    {16, "jne 300", 0x100, 0, "0F 85 FC 01", "jne 0x300"},
    {32, "jne 300", 0x100, 0, "0F 85 FA 01 00 00", "jne 0x300"},
    {16, "jne 102", 0x100, 0, "75 00", "jne 0x102"},
    {16, "jne 83", 0x100, 0, "75 81", "jne 0x83"},
    {16, "jne 82", 0x100, 0, "0F 85 7E FF", "jne 0x82"},
    {32, "jne 82", 0x100, 0, "0F 85 7C FF FF FF", "jne 0x82"},
    {16, "jo 8103", 0x100, 0, "0F 80 FF 7F", "jo 0x8103"},
    {16, "jo 8104", 0x100, 0, "66 0F 80 FD 7F 00 00", "jo 0x8104"},
    {32, "jo 8104", 0x100, 0, "0F 80 FE 7F 00 00", "jo 0x8104"},
    {16, "jg 10000", 0x100, 0, "66 0F 8F F9 FE 00 00", "jg 0x10000"},
    {16, "jle 0", 0x100, 0, "0F 8E FC FE", "jle 0x0"},
    {32, "jle 0", 0x100, 0, "0F 8E FA FE FF FF", "jle 0x0"},
    {16, "jz 120", 0x100, 0, "74 1E", "je 0x120"},
    {16, "jnae 120", 0x100, 0, "72 1E", "jb 0x120"},
    {16, "jpo 120", 0x100, 0, "7B 1E", "jnp 0x120"},
    // jcxz and jecxz: the address-size prefix counts in the displacement.
    {16, "jcxz 181", 0x100, 0, "E3 7F", "jcxz 0x181"},
    {16, "jcxz 182", 0x100, 0, "-3", ""},
    {32, "jcxz 181", 0x100, 0, "67 E3 7E", "jcxz 0x181"},
    {32, "jcxz 182", 0x100, 0, "67 E3 7F", "jcxz 0x182"},
    {16, "jecxz 182", 0x100, 0, "67 E3 7F", "jecxz 0x182"},
    {32, "jecxz 181", 0x100, 0, "E3 7F", "jecxz 0x181"},
    {32, "jecxz 182", 0x100, 0, "-3", ""},
    // Loops have no near form.
    {16, "loop 110", 0x100, 0, "E2 0E", "loop 0x110"},
    {16, "loope 200", 0x100, 0, "-3", ""},
    {32, "loopz 80", 0x100, 0, "-3", ""},
    {16, "loopne 100", 0x100, 0, "E0 FE", "loopne 0x100"},
    {16, "loopnz 100", 0x100, 0, "E0 FE", "loopne 0x100"},
    // Near calls and jumps.
    {16, "jmp 300", 0x100, 0, "E9 FD 01", "jmp 0x300"},
    {32, "jmp 300", 0x100, 0, "E9 FB 01 00 00", "jmp 0x300"},
    {16, "call 300", 0x100, 0, "E8 FD 01", "call 0x300"},
    {32, "call 300", 0x100, 0, "E8 FB 01 00 00", "call 0x300"},
    {16, "jmp 8102", 0x100, 0, "E9 FF 7F", "jmp 0x8102"},
    {16, "jmp 8103", 0x100, 0, "-3", ""},
    {32, "jmp 8103", 0x100, 0, "E9 FE 7F 00 00", "jmp 0x8103"},
    {32, "call 12345678", 0x12345678, 0, "E8 FB FF FF FF", "call 0x12345678"},
    {32, "jb 12345600", 0x12345678, 0, "72 86", "jb 0x12345600"},
    // Targets are displayed addresses: the base is taken off.
    {16, "jmp 1300", 0x100, 0x1000, "E9 FD 01", "jmp 0x300"},
    {16, "jne 1200", 0x100, 0x1000, "0F 85 FC 00", "jne 0x200"},
    {32, "jne 1200", 0x100, 0x1000, "0F 85 FA 00 00 00", "jne 0x200"},
    {16, "jmp short 1101", 0x100, 0x1000, "EB FF", "jmp 0x101"},
    {32, "call 0", 0x100, 0x1000, "E8 FB EE FF FF", "call 0xfffff000"},
    // Far jumps are absolute.
    {16, "jmp 1234:5678", 0x100, 0x1000, "EA 78 56 34 12", "jmp 0x1234:0x5678"},
    {32, "call 1234:5678", 0x100, 0x1000, "9A 78 56 00 00 34 12", "call 0x1234:0x5678"},
    // Operands a jump does not take.
    {16, "jne ax", 0x100, 0, "-1", ""},
    {16, "jne [bx]", 0x100, 0, "-1", ""},
    {16, "jne 5,6", 0x100, 0, "-1", ""},
    {16, "jmp 1234:", 0x100, 0, "-1", ""},
    {16, "jmp 1234:ax", 0x100, 0, "-1", ""},
    {16, "mov ax,1234:5678", 0x100, 0, "-1", ""},
    {16, "push 12:", 0x100, 0, "-1", ""},
};

// Rows are encoded and decoded one at a time, because objdump has to be told a start address to
// turn a displacement back into a target, and that address differs from row to row. Reading the
// target back checks the displacement arithmetic independently of the expected bytes.
TEST(EncodeInstruction, EncodesRelativeTargetsFromOffsetAndBase) {
  for (const JumpCase& c : Jumps) {
    // The mode is part of the trace because the same line occurs in both modes with different
    // results, "jmp short 181" and "jne 300" among them.
    SCOPED_TRACE(std::string(c.line) + " in " + std::to_string(c.mode) + "-bit mode");
    uint8_t out[32];
    int r = Assemble(c.line, c.mode, out, c.offset, c.base);
    EXPECT_EQ(Result(r, out), c.result);
    // A refused jump is finished once its error code has been compared; going on would build a
    // vector from a negative length.
    if (r <= 0) continue;
    // Only the r encoded bytes are passed, so the sentinel bytes after them are not decoded as
    // further instructions. The offset is passed so that printed targets are absolute; the base is
    // left out, which is why the expected texts are file offsets.
    std::vector<test::ObjdumpLine> decoded = ObjdumpDecode(std::vector<uint8_t>(out, out + r), c.mode, c.offset);
    // Calling front() on an empty result would be undefined, so this one is fatal. It ends the
    // test and leaves the later rows unchecked, while the comparisons below let the loop carry on.
    ASSERT_FALSE(decoded.empty());
    // The first decoded instruction must use up the whole encoding. If a 16-bit displacement were
    // emitted where the mode expects four bytes, or the other way round, the lengths would no
    // longer agree.
    EXPECT_EQ(decoded.front().length, r);
    EXPECT_EQ(decoded.front().text, c.objdump);
  }
}

// One parse is followed by three encodings from the same records, in the order 16-bit, 32-bit,
// 16-bit. If the encoder stored something mode-dependent in an operand, the third run would be the
// one to show it, as it follows a run in the other mode. The line has a segment override, two
// registers and a displacement, so a good part of the memory operand is in play.
TEST(EncodeInstruction, LeavesTheOperandsAsParsed) {
  // The same records encode the same way again and in the other mode.
  char line[] = "mov ax,es:[bp+si+10]";
  AsmOperand ops[3];
  // The parser returns zero on success, not a count. Without a successful parse the records below
  // would mean nothing, hence the fatal form.
  ASSERT_EQ(ParseAsmLine(line, ops), 0);
  // The memory operand is the second one; the first is the register. This is a copy and must be
  // taken before the first encoding, as a reference would change along with the record and hide
  // the very difference being looked for.
  const AsmOperand before = ops[1];
  // These buffers are not filled beforehand, so only the bytes covered by the returned lengths, 4
  // or 6, may be compared. Sixteen bytes leave room for the longest x86 instruction.
  uint8_t a[16], b[16], c[16];
  // The first environment is used as constructed, and the expected 16-bit encoding holds only if
  // the defaults of AsmEnv describe 16-bit code. A change of those defaults would fail here even
  // with a correct encoder.
  AsmEnv env16, env32;
  env32.codeMode = 32;
  env32.otherMode = 16;
  ASSERT_EQ(EncodeInstruction(line, ops, a, 0, env16), 4);
  // Two bytes longer than the 16-bit form: 32-bit code needs 66 for the word register and 67 for
  // the bp+si address, and the other four bytes stay the same.
  ASSERT_EQ(EncodeInstruction(line, ops, b, 0, env32), 6);
  ASSERT_EQ(EncodeInstruction(line, ops, c, 0, env16), 4);
  // 26 is the es override and 8B loads a register from memory. 42 is binary 01 000 010: a byte
  // displacement follows, the register is ax and the address is bp+si. The final 10 is that
  // displacement.
  EXPECT_EQ(HexBytes(a, 4), "26 8B 42 10");
  // Fixes the order of the prefixes as well: operand size, address size, then segment. The
  // processor would accept another order, but the tables are written for this one.
  EXPECT_EQ(HexBytes(b, 6), "66 67 26 8B 42 10");
  // Compares the first and third runs, both 16-bit. The length is the literal 4 because the bytes
  // beyond it were not set by this test.
  EXPECT_EQ(std::memcmp(a, c, 4), 0);
  // Together with the next two lines this covers the address form, the address size and the
  // displacement, the parts of the record on which the prefixes and the choice of a byte or full
  // displacement depend. Other fields are checked only indirectly, through the equal bytes of the
  // repeated runs.
  EXPECT_EQ(before.addr16, ops[1].addr16);
  EXPECT_EQ(before.addrSize, ops[1].addrSize);
  EXPECT_EQ(before.displacement, ops[1].displacement);
}

// Pins down how two operand sizes in bytes combine into one class: 0 for bytes, 1 for words and
// dwords, 2 for a six-byte operand, and -1 when they do not fit. Zero stands for a size that was
// not given and takes on the other operand's size, so 0 with 2 gives class 1, while two zeros give
// -1. Words and dwords share a class but may not be mixed: 2 with 4 gives -1.
TEST(SizeClass, FollowsTheTable) {
  struct Row {
    // The first two values are the arguments in call order, which matters for six bytes.
    int a, b, expected;
  };
  // Both orders are listed for one-sided sizes because the function is not symmetric: 6 with 0
  // gives 2, but 0 with 6 gives -1, and so does 6 with 6. The sizes 3 and 5 stand for values
  // outside the known set and are refused even when the other operand has no size.
  const Row rows[] = {
      {1, 1, 0},  {1, 0, 0},  {2, 2, 1},  {2, 0, 1},  {4, 4, 1},  {4, 0, 1},  {6, 0, 2},  {0, 1, 0},
      {0, 2, 1},  {0, 4, 1},  {0, 0, -1}, {1, 2, -1}, {2, 1, -1}, {2, 4, -1}, {4, 2, -1}, {6, 6, -1},
      {6, 2, -1}, {0, 6, -1}, {5, 0, -1}, {0, 5, -1}, {3, 0, -1}, {1, 4, -1},
  };
  // The message prints the two arguments, since the class alone would not tell which row failed;
  // -1 is the expected value of many rows.
  for (const Row& r : rows) EXPECT_EQ(SizeClass(r.a, r.b), r.expected) << r.a << "," << r.b;
}

// Each entry carries the mnemonic it was written for, and a lookup must return the entry that
// names the mnemonic asked for. If the enumeration and the table get out of step, say after a
// mnemonic is added to only one of them, an instruction would be encoded with another one's
// opcode.
TEST(EncodingTable, FollowsTheMnemonicList) {
  // The counter is an int because a plain enumeration has no increment, and it is cast back for
  // each lookup. The upper bound is inclusive, so the last mnemonic is checked too.
  for (int n = MnemonicFirst; n <= MnemonicLast; ++n)
    EXPECT_EQ(asm_detail::EncodingOf(static_cast<Mnemonic>(n)).mnemonic, n) << MnemonicText(n);
  // MnEnd has to yield an entry as well, and this checks the group of that entry. Its mnemonic
  // field is not compared here.
  EXPECT_EQ(asm_detail::EncodingOf(MnEnd).group, asm_detail::EncoderGroup::RepeatAlone);
}

// The word and dword members of a pair share group and opcode and differ in
// the size variant that picks their prefix; synonyms share everything.
TEST(EncodingTable, PairsAndSynonymsAgree) {
  using asm_detail::EncodingOf;
  using asm_detail::SizeVariant;
  // The word form comes first and the dword form second; the loop relies on that order when it
  // compares the size variants. The jcxz pair is the exception in kind: its members differ by
  // address size and not by operand size.
  const std::pair<Mnemonic, Mnemonic> pairs[] = {
      {MnCmpsw, MnCmpsd}, {MnLodsw, MnLodsd}, {MnMovsw, MnMovsd}, {MnScasw, MnScasd}, {MnStosw, MnStosd},
      {MnInsw, MnInsd},   {MnOutsw, MnOutsd}, {MnCbw, MnCwde},    {MnCwd, MnCdq},     {MnIret, MnIretd},
      {MnPopf, MnPopfd},  {MnPushf, MnPushfd}, {MnPopa, MnPopad}, {MnPusha, MnPushad}, {MnJcxz, MnJecxz}};
  // Because group and opcode are shared, the size variant is what tells the members apart. movsw
  // and movsd are both A5: in 16-bit code the dword form gets the 66, in 32-bit code the word form
  // does.
  for (const auto& [word, dword] : pairs) {
    SCOPED_TRACE(std::string(MnemonicText(word)) + "/" + MnemonicText(dword));
    const auto& w = EncodingOf(word);
    const auto& d = EncodingOf(dword);
    EXPECT_EQ(w.group, d.group);
    EXPECT_EQ(w.opcode, d.opcode);
    // jcxz and jecxz pick their count register by address size, so their prefix is 67: "jcxz 181"
    // in 32-bit code is 67 E3 7E. With the operand-size variants they would get 66, which leaves
    // the choice of cx or ecx unchanged.
    const bool address = word == MnJcxz;
    // If the two variants of a pair were exchanged, the group and opcode checks above would still
    // pass, but the prefix would appear in the wrong mode. This line and the next catch that.
    EXPECT_EQ(w.size, address ? SizeVariant::AddressWord : SizeVariant::Word);
    EXPECT_EQ(d.size, address ? SizeVariant::AddressDword : SizeVariant::Dword);
  }
  // Each pair sets a mnemonic against one other spelling of it. Where there are several spellings,
  // the first member is repeated, as with MnJe and MnJb, so the spellings are tied to each other
  // through that common member. A new synonym needs just one more pair.
  const std::pair<Mnemonic, Mnemonic> synonyms[] = {
      {MnJe, MnJz},       {MnJe, MnJzAgain},  {MnJne, MnJnz},     {MnJb, MnJnae},     {MnJb, MnJc},
      {MnJae, MnJnb},     {MnJae, MnJnc},     {MnJbe, MnJna},     {MnJa, MnJnbe},     {MnJl, MnJnge},
      {MnJge, MnJnl},     {MnJle, MnJng},     {MnJg, MnJnle},     {MnJp, MnJpe},      {MnJnp, MnJpo},
      {MnSete, MnSetz},   {MnSetne, MnSetnz}, {MnSetb, MnSetc},   {MnSetb, MnSetnae}, {MnSetae, MnSetnb},
      {MnSetae, MnSetnc}, {MnSetbe, MnSetna}, {MnSeta, MnSetnbe}, {MnSetl, MnSetnge}, {MnSetge, MnSetnl},
      {MnSetle, MnSetng}, {MnSetg, MnSetnle}, {MnSetp, MnSetpe},  {MnSetnp, MnSetpo}, {MnShl, MnSal},
      {MnLoope, MnLoopz}, {MnLoopne, MnLoopnz}, {MnRetn, MnRet}};
  // The comparison covers five fields and leaves out the mnemonic field, which has to differ
  // between the two entries because each one names its own mnemonic.
  for (const auto& [a, b] : synonyms) {
    SCOPED_TRACE(std::string(MnemonicText(a)) + "=" + MnemonicText(b));
    const auto& x = EncodingOf(a);
    const auto& y = EncodingOf(b);
    EXPECT_EQ(x.group, y.group);
    EXPECT_EQ(x.opcode, y.opcode);
    // For instructions that share an opcode, this field of the second byte selects the operation.
    // "shl ax,1" is D1 E0 and "sal bx,2" is C1 E3: the middle three bits of E0 and of E3 are both
    // 100, so the two names must agree here.
    EXPECT_EQ(x.regField, y.regField);
    // The opcode byte alone does not identify an instruction, because the same value means
    // something else after 0F: 84 is a test with byte operands, 0F 84 a near je. Equal opcodes
    // therefore count only if this agrees as well.
    EXPECT_EQ(x.escape0F, y.escape0F);
    EXPECT_EQ(x.size, y.size);
  }
}

// Runs whole lines through the parser and encoder, since the point is how the typed word is cut
// out and matched. Blanks before and after the word must not matter: "  nop" and "nop   " both
// give 90. "movs" and "movsbx", on the other hand, are neither completed nor shortened to "movsb"
// and give -2.
TEST(EncodeInstruction, LooksUpTheTypedWordOnly) {
  // The list's entries with spaces never match a typed word; a longer or
  // shorter word is another mnemonic.
  const std::pair<const char*, const char*> cases[] = {
      {"???", "-2"},     {"int 3", "CC"},          {"movs", "-2"},  {"movsbx", "-2"}, {"loadall2860", "-2"},
      {"jz 2", "74 00"}, {"setnz al", "0F 95 C0"}, {"  nop", "90"}, {"nop   ", "90"},
  };
  // "int 3" still gives CC here, through the word "int" with the operand 3. "jz 2" gives 74 00
  // because the line is assembled at offset zero: the short jump is 2 bytes long, so its target is
  // the next instruction and the distance is 0.
  for (const auto& [line, expected] : cases) {
    uint8_t out[32];
    // The nested call is sound because the buffer is passed as a pointer: Assemble has finished
    // writing before the body of Result reads the bytes. The buffer also belongs to this loop
    // pass, so a refused line cannot show bytes of the one before it.
    EXPECT_EQ(Result(Assemble(line, 16, out), out), expected) << line;
  }
}

}  // namespace
}  // namespace zarn
