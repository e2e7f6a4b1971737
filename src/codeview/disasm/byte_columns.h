// The byte columns of a Code view line: an instruction's bytes as
// hexadecimal pairs from column 12, for the 16/32-bit and the 64-bit lines.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codeview/disasm/disasm.h"
#include "util/hex_digits.h"

namespace zarn {

// The most bytes the byte columns show: 12 + 2 * 14 = 40, before the mnemonic.
constexpr int ByteColumnsMax = (DisasmMnemonicColumn - DisasmHexColumn) / 2;
static_assert(ByteColumnsMax == 14);

// The first `count` (0 to 14) of `bytes`, of which 16 are readable, as
// hexadecimal pairs from column 12; the other byte columns up to column 39
// get NUL, as the cleared line has them. With vector registers all 14 pairs
// are made at once and masked by the count, so that no branch depends on
// the instruction's length.
inline void PutByteColumns(const uint8_t* bytes, int count, DisasmLine& line) {
  char* out = line.text + DisasmHexColumn;
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
  const __m128i low = _mm_and_si128(v, low4);
  // A nibble n becomes '0' + n, plus 7 more ('A' - '9' - 1) when n > 9.
  auto digits = [](__m128i n) {
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letter);
  };
  const __m128i h = digits(high);
  const __m128i l = digits(low);
  __m128i first = _mm_unpacklo_epi8(h, l);   // the pairs of bytes 0-7
  __m128i second = _mm_unpackhi_epi8(h, l);  // the pairs of bytes 8-15
  const __m128i chars = _mm_set1_epi8(static_cast<char>(2 * count));
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  first = _mm_and_si128(first, _mm_cmplt_epi8(index, chars));
  second = _mm_and_si128(second, _mm_cmplt_epi8(_mm_add_epi8(index, _mm_set1_epi8(16)), chars));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);           // columns 12-27
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), second);     // columns 28-35
  const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(second, 8));  // columns 36-39
  std::memcpy(out + 24, &last, 4);
#else
  for (int i = 0; i < count; ++i) std::memcpy(out + 2 * i, HexPairs.pairs[bytes[i]], 2);
#endif
}

}  // namespace zarn
