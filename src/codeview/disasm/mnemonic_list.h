// The mnemonic texts shared by the disassembler and the assembler.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn {

// Mnemonic numbers run from MnemonicFirst ("???  ") to MnemonicLast (the empty
// text that closes the list).
constexpr int MnemonicFirst = 9;
constexpr int MnemonicLast = 220;
constexpr int MnemonicCount = MnemonicLast - MnemonicFirst + 1;

// The mnemonic texts, indexed by (number - MnemonicFirst). The assembler
// searches this list from the start and takes the first equal entry, so the
// order matters: the second "jz" and the synonyms near the end exist for the
// assembler only.
inline constexpr const char* MnemonicList[MnemonicCount] = {
    "???  ",  // 9
    "aaa",  // 10
    "aad",  // 11
    "aam",  // 12
    "aas",  // 13
    "adc",  // 14
    "add",  // 15
    "and",  // 16
    "call",  // 17
    "cbw",  // 18
    "clc",  // 19
    "cld",  // 20
    "cli",  // 21
    "cmc",  // 22
    "cmp",  // 23
    "cmpsb",  // 24
    "cmpsw",  // 25
    "cwd",  // 26
    "daa",  // 27
    "das",  // 28
    "dec",  // 29
    "div",  // 30
    "esc",  // 31
    "hlt",  // 32
    "idiv",  // 33
    "imul",  // 34
    "in",  // 35
    "inc",  // 36
    "int",  // 37
    "into",  // 38
    "iret",  // 39
    "ja",  // 40
    "jae",  // 41
    "jb",  // 42
    "jbe",  // 43
    "jcxz",  // 44
    "je",  // 45
    "jg",  // 46
    "jge",  // 47
    "jl",  // 48
    "jle",  // 49
    "jmp",  // 50
    "jne",  // 51
    "jno",  // 52
    "jnp",  // 53
    "jns",  // 54
    "jo",  // 55
    "jp",  // 56
    "js",  // 57
    "lahf",  // 58
    "lds",  // 59
    "lea",  // 60
    "les",  // 61
    "lock",  // 62
    "lodsb",  // 63
    "lodsw",  // 64
    "loop",  // 65
    "loope",  // 66
    "loopne",  // 67
    "mov",  // 68
    "movsb",  // 69
    "movsw",  // 70
    "mul",  // 71
    "neg",  // 72
    "nop",  // 73
    "not",  // 74
    "or",  // 75
    "out",  // 76
    "pop",  // 77
    "popf",  // 78
    "push",  // 79
    "pushf",  // 80
    "rcl",  // 81
    "rcr",  // 82
    "repe",  // 83
    "repne",  // 84
    "retn",  // 85
    "rol",  // 86
    "ror",  // 87
    "sahf",  // 88
    "shl",  // 89
    "sar",  // 90
    "sbb",  // 91
    "scasb",  // 92
    "scasw",  // 93
    "shr",  // 94
    "stc",  // 95
    "std",  // 96
    "sti",  // 97
    "stosb",  // 98
    "stosw",  // 99
    "sub",  // 100
    "test",  // 101
    "wait",  // 102
    "xchg",  // 103
    "xlat",  // 104
    "xor",  // 105
    "es:",  // 106
    "ds:",  // 107
    "ss:",  // 108
    "cs:",  // 109
    "retf",  // 110
    "iretd",  // 111
    "cdq",  // 112
    "cwde",  // 113
    "cmpsd",  // 114
    "jecxz",  // 115
    "lodsd",  // 116
    "movsd",  // 117
    "popfd",  // 118
    "pushfd",  // 119
    "scasd",  // 120
    "stosd",  // 121
    "arpl",  // 122
    "bound",  // 123
    "enter",  // 124
    "insb",  // 125
    "insw",  // 126
    "insd",  // 127
    "leave",  // 128
    "popa",  // 129
    "popad",  // 130
    "pusha",  // 131
    "pushad",  // 132
    "fs:",  // 133
    "gs:",  // 134
    "outsb",  // 135
    "outsw",  // 136
    "outsd",  // 137
    "bsf",  // 138
    "bsr",  // 139
    "bt",  // 140
    "btc",  // 141
    "btr",  // 142
    "bts",  // 143
    "clts",  // 144
    "lar",  // 145
    "lgdt",  // 146
    "lidt",  // 147
    "lss",  // 148
    "lfs",  // 149
    "lgs",  // 150
    "lldt",  // 151
    "lmsw",  // 152
    "lsl",  // 153
    "ltr",  // 154
    "movsx",  // 155
    "movzx",  // 156
    "seta",  // 157
    "setae",  // 158
    "setb",  // 159
    "setbe",  // 160
    "sete",  // 161
    "setg",  // 162
    "setge",  // 163
    "setl",  // 164
    "setle",  // 165
    "setne",  // 166
    "setno",  // 167
    "setnp",  // 168
    "setns",  // 169
    "seto",  // 170
    "setp",  // 171
    "sets",  // 172
    "sgdt",  // 173
    "sidt",  // 174
    "shld",  // 175
    "shrd",  // 176
    "sldt",  // 177
    "smsw",  // 178
    "str",  // 179
    "verr",  // 180
    "verw",  // 181
    "loadall286",  // 182
    "int 3",  // 183
    "jz",  // 184
    "jna",  // 185
    "jnae",  // 186
    "jnb",  // 187
    "jnbe",  // 188
    "jnc",  // 189
    "jng",  // 190
    "jnge",  // 191
    "jnl",  // 192
    "jnle",  // 193
    "jnz",  // 194
    "jpe",  // 195
    "jpo",  // 196
    "jz",  // 197
    "jc",  // 198
    "sal",  // 199
    "loopz",  // 200
    "loopnz",  // 201
    "ret",  // 202
    "setc",  // 203
    "setna",  // 204
    "setnae",  // 205
    "setnb",  // 206
    "setnbe",  // 207
    "setnc",  // 208
    "setng",  // 209
    "setnge",  // 210
    "setnl",  // 211
    "setnle",  // 212
    "setnz",  // 213
    "setpe",  // 214
    "setpo",  // 215
    "setz",  // 216
    "loadall386",  // 217
    "setalc",  // 218
    "jmps",  // 219
    "",  // 220
};

constexpr const char* MnemonicText(int number) { return MnemonicList[number - MnemonicFirst]; }

// The number of every entry, named after its text. The second "jz" is
// MnJzAgain; the segment prefixes end in Prefix ("es:" is MnEsPrefix).
enum Mnemonic : uint16_t {
  MnUnknown = 9,  // "???  "
  MnAaa = 10,  // "aaa"
  MnAad = 11,  // "aad"
  MnAam = 12,  // "aam"
  MnAas = 13,  // "aas"
  MnAdc = 14,  // "adc"
  MnAdd = 15,  // "add"
  MnAnd = 16,  // "and"
  MnCall = 17,  // "call"
  MnCbw = 18,  // "cbw"
  MnClc = 19,  // "clc"
  MnCld = 20,  // "cld"
  MnCli = 21,  // "cli"
  MnCmc = 22,  // "cmc"
  MnCmp = 23,  // "cmp"
  MnCmpsb = 24,  // "cmpsb"
  MnCmpsw = 25,  // "cmpsw"
  MnCwd = 26,  // "cwd"
  MnDaa = 27,  // "daa"
  MnDas = 28,  // "das"
  MnDec = 29,  // "dec"
  MnDiv = 30,  // "div"
  MnEsc = 31,  // "esc"
  MnHlt = 32,  // "hlt"
  MnIdiv = 33,  // "idiv"
  MnImul = 34,  // "imul"
  MnIn = 35,  // "in"
  MnInc = 36,  // "inc"
  MnInt = 37,  // "int"
  MnInto = 38,  // "into"
  MnIret = 39,  // "iret"
  MnJa = 40,  // "ja"
  MnJae = 41,  // "jae"
  MnJb = 42,  // "jb"
  MnJbe = 43,  // "jbe"
  MnJcxz = 44,  // "jcxz"
  MnJe = 45,  // "je"
  MnJg = 46,  // "jg"
  MnJge = 47,  // "jge"
  MnJl = 48,  // "jl"
  MnJle = 49,  // "jle"
  MnJmp = 50,  // "jmp"
  MnJne = 51,  // "jne"
  MnJno = 52,  // "jno"
  MnJnp = 53,  // "jnp"
  MnJns = 54,  // "jns"
  MnJo = 55,  // "jo"
  MnJp = 56,  // "jp"
  MnJs = 57,  // "js"
  MnLahf = 58,  // "lahf"
  MnLds = 59,  // "lds"
  MnLea = 60,  // "lea"
  MnLes = 61,  // "les"
  MnLock = 62,  // "lock"
  MnLodsb = 63,  // "lodsb"
  MnLodsw = 64,  // "lodsw"
  MnLoop = 65,  // "loop"
  MnLoope = 66,  // "loope"
  MnLoopne = 67,  // "loopne"
  MnMov = 68,  // "mov"
  MnMovsb = 69,  // "movsb"
  MnMovsw = 70,  // "movsw"
  MnMul = 71,  // "mul"
  MnNeg = 72,  // "neg"
  MnNop = 73,  // "nop"
  MnNot = 74,  // "not"
  MnOr = 75,  // "or"
  MnOut = 76,  // "out"
  MnPop = 77,  // "pop"
  MnPopf = 78,  // "popf"
  MnPush = 79,  // "push"
  MnPushf = 80,  // "pushf"
  MnRcl = 81,  // "rcl"
  MnRcr = 82,  // "rcr"
  MnRepe = 83,  // "repe"
  MnRepne = 84,  // "repne"
  MnRetn = 85,  // "retn"
  MnRol = 86,  // "rol"
  MnRor = 87,  // "ror"
  MnSahf = 88,  // "sahf"
  MnShl = 89,  // "shl"
  MnSar = 90,  // "sar"
  MnSbb = 91,  // "sbb"
  MnScasb = 92,  // "scasb"
  MnScasw = 93,  // "scasw"
  MnShr = 94,  // "shr"
  MnStc = 95,  // "stc"
  MnStd = 96,  // "std"
  MnSti = 97,  // "sti"
  MnStosb = 98,  // "stosb"
  MnStosw = 99,  // "stosw"
  MnSub = 100,  // "sub"
  MnTest = 101,  // "test"
  MnWait = 102,  // "wait"
  MnXchg = 103,  // "xchg"
  MnXlat = 104,  // "xlat"
  MnXor = 105,  // "xor"
  MnEsPrefix = 106,  // "es:"
  MnDsPrefix = 107,  // "ds:"
  MnSsPrefix = 108,  // "ss:"
  MnCsPrefix = 109,  // "cs:"
  MnRetf = 110,  // "retf"
  MnIretd = 111,  // "iretd"
  MnCdq = 112,  // "cdq"
  MnCwde = 113,  // "cwde"
  MnCmpsd = 114,  // "cmpsd"
  MnJecxz = 115,  // "jecxz"
  MnLodsd = 116,  // "lodsd"
  MnMovsd = 117,  // "movsd"
  MnPopfd = 118,  // "popfd"
  MnPushfd = 119,  // "pushfd"
  MnScasd = 120,  // "scasd"
  MnStosd = 121,  // "stosd"
  MnArpl = 122,  // "arpl"
  MnBound = 123,  // "bound"
  MnEnter = 124,  // "enter"
  MnInsb = 125,  // "insb"
  MnInsw = 126,  // "insw"
  MnInsd = 127,  // "insd"
  MnLeave = 128,  // "leave"
  MnPopa = 129,  // "popa"
  MnPopad = 130,  // "popad"
  MnPusha = 131,  // "pusha"
  MnPushad = 132,  // "pushad"
  MnFsPrefix = 133,  // "fs:"
  MnGsPrefix = 134,  // "gs:"
  MnOutsb = 135,  // "outsb"
  MnOutsw = 136,  // "outsw"
  MnOutsd = 137,  // "outsd"
  MnBsf = 138,  // "bsf"
  MnBsr = 139,  // "bsr"
  MnBt = 140,  // "bt"
  MnBtc = 141,  // "btc"
  MnBtr = 142,  // "btr"
  MnBts = 143,  // "bts"
  MnClts = 144,  // "clts"
  MnLar = 145,  // "lar"
  MnLgdt = 146,  // "lgdt"
  MnLidt = 147,  // "lidt"
  MnLss = 148,  // "lss"
  MnLfs = 149,  // "lfs"
  MnLgs = 150,  // "lgs"
  MnLldt = 151,  // "lldt"
  MnLmsw = 152,  // "lmsw"
  MnLsl = 153,  // "lsl"
  MnLtr = 154,  // "ltr"
  MnMovsx = 155,  // "movsx"
  MnMovzx = 156,  // "movzx"
  MnSeta = 157,  // "seta"
  MnSetae = 158,  // "setae"
  MnSetb = 159,  // "setb"
  MnSetbe = 160,  // "setbe"
  MnSete = 161,  // "sete"
  MnSetg = 162,  // "setg"
  MnSetge = 163,  // "setge"
  MnSetl = 164,  // "setl"
  MnSetle = 165,  // "setle"
  MnSetne = 166,  // "setne"
  MnSetno = 167,  // "setno"
  MnSetnp = 168,  // "setnp"
  MnSetns = 169,  // "setns"
  MnSeto = 170,  // "seto"
  MnSetp = 171,  // "setp"
  MnSets = 172,  // "sets"
  MnSgdt = 173,  // "sgdt"
  MnSidt = 174,  // "sidt"
  MnShld = 175,  // "shld"
  MnShrd = 176,  // "shrd"
  MnSldt = 177,  // "sldt"
  MnSmsw = 178,  // "smsw"
  MnStr = 179,  // "str"
  MnVerr = 180,  // "verr"
  MnVerw = 181,  // "verw"
  MnLoadall286 = 182,  // "loadall286"
  MnInt3 = 183,  // "int 3"
  MnJz = 184,  // "jz"
  MnJna = 185,  // "jna"
  MnJnae = 186,  // "jnae"
  MnJnb = 187,  // "jnb"
  MnJnbe = 188,  // "jnbe"
  MnJnc = 189,  // "jnc"
  MnJng = 190,  // "jng"
  MnJnge = 191,  // "jnge"
  MnJnl = 192,  // "jnl"
  MnJnle = 193,  // "jnle"
  MnJnz = 194,  // "jnz"
  MnJpe = 195,  // "jpe"
  MnJpo = 196,  // "jpo"
  MnJzAgain = 197,  // "jz"
  MnJc = 198,  // "jc"
  MnSal = 199,  // "sal"
  MnLoopz = 200,  // "loopz"
  MnLoopnz = 201,  // "loopnz"
  MnRet = 202,  // "ret"
  MnSetc = 203,  // "setc"
  MnSetna = 204,  // "setna"
  MnSetnae = 205,  // "setnae"
  MnSetnb = 206,  // "setnb"
  MnSetnbe = 207,  // "setnbe"
  MnSetnc = 208,  // "setnc"
  MnSetng = 209,  // "setng"
  MnSetnge = 210,  // "setnge"
  MnSetnl = 211,  // "setnl"
  MnSetnle = 212,  // "setnle"
  MnSetnz = 213,  // "setnz"
  MnSetpe = 214,  // "setpe"
  MnSetpo = 215,  // "setpo"
  MnSetz = 216,  // "setz"
  MnLoadall386 = 217,  // "loadall386"
  MnSetalc = 218,  // "setalc"
  MnJmps = 219,  // "jmps"
  MnEnd = 220,  // ""
};

// The number of the first entry equal to `text`, or 0 when there is none.
// The closing empty entry is never matched.
int FindMnemonic(std::string_view text);

}  // namespace zarn
