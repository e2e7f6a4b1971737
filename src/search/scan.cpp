// The search scanners, the search entry points and their messages.
//
// Both scanners run over the read window: they compare in place in the
// window's memory, move the window only when the candidates run past it, and
// look for Esc only between two windows. Inside a window the candidates are
// sifted with vector compares where the processor has them (SSE2, AVX2 or
// AVX-512: 16, 32 or 64 candidates a compare): two places of the pattern whose
// bytes are rare in ordinary files are compared, and only candidates that pass
// both are compared whole. Without vector compares the scan is
// Boyer-Moore-Horspool, and the forward one jumps with memchr to the next byte
// that can end a hit. Both ways find the same first hit in either direction.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZARN_SCAN_VECTORS 1
#else
#define ZARN_SCAN_VECTORS 0
#endif

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_util.h"
#include "console/window.h"
#include "file/opened_file.h"
#include "search/replace.h"
#include "search/search.h"
#include "session/program.h"

namespace zarn {

namespace {

struct IdentityTableType {
  unsigned char map[256];
  constexpr IdentityTableType() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
  }
};
constexpr IdentityTableType IdentityTable{};

// What one scan compares: the pattern as typed with exact bytes when the hex
// row is active, else the folded pattern with file bytes folded the same way.
struct Matcher {
  const uint8_t* pattern;
  const unsigned char* fold;  // f(b) = fold[b]
  uint32_t n;
};

Matcher MakeMatcher(const Program& p) {
  const SearchState& s = p.search;
  uint32_t n = std::min<uint32_t>(s.patternLength, MaxPattern);
  if (s.HexInputRow) return {s.SearchPattern, IdentityTable.map, n};
  return {s.FoldedPattern, UpperCaseTable.map, n};
}

// The file bytes that fold to the pattern's last byte, when there are one or
// two of them: a candidate can only end on one of those, so the forward scan
// jumps to the next one with memchr (many times faster than stepping through
// bytes that cannot end a hit). With more of them the scan steps as usual.
struct EndBytes {
  uint8_t bytes[2] = {};
  int count = 0;  // 0: step without jumping
  uint64_t next[2] = {};
  bool known[2] = {};

  explicit EndBytes(const Matcher& m) {
    int found = 0;
    for (int b = 0; b < 256; ++b) {
      if (m.fold[b] != m.pattern[m.n - 1]) continue;
      if (found < 2) bytes[found] = static_cast<uint8_t>(b);
      ++found;
    }
    count = found <= 2 ? found : 0;
  }
  // A new window: nothing known about where the bytes are.
  void Restart() { known[0] = known[1] = false; }
  // The first index >= from (and < room) of a byte of the set in w, or room.
  // Each byte's next place is kept, so that two bytes cost no rescanning.
  uint64_t Next(const uint8_t* w, uint64_t from, uint64_t room) {
    uint64_t best = room;
    for (int t = 0; t < count; ++t) {
      if (!known[t] || next[t] < from) {
        const void* hit = std::memchr(w + from, bytes[t], room - from);
        next[t] = hit != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - w) : room;
        known[t] = true;
      }
      best = std::min(best, next[t]);
    }
    return best;
  }
};

// How common a byte is in ordinary files (text, executables, libraries), on
// a rough scale of 0..255: the vector sift compares the pattern's rarest bytes.
struct CommonnessTable {
  uint8_t score[256];
  constexpr CommonnessTable() : score() {
    for (int b = 0; b < 256; ++b) score[b] = b < 0x20 ? 70 : b < 0x80 ? 60 : 40;
    const char* letters = "etaoinsrhldcumfpgwybvkxjqz";  // the most common first
    for (int i = 0; letters[i] != 0; ++i) {
      score[static_cast<uint8_t>(letters[i])] = static_cast<uint8_t>(200 - 3 * i);
      score[static_cast<uint8_t>(letters[i] - 0x20)] = static_cast<uint8_t>(130 - 2 * i);
    }
    for (int b = '0'; b <= '9'; ++b) score[b] = 110;
    for (const char* c = ".,-_/:;()=\"'*<>[]{}"; *c != 0; ++c) score[static_cast<uint8_t>(*c)] = 115;
    score['0'] = 150;
    score['1'] = 140;
    score[' '] = 230;
    score['\n'] = 150;
    score['\t'] = 120;
    score[0x00] = 255;
    score[0xFF] = 210;
    score[0x01] = 160;
    for (int b : {0x02, 0x03, 0x04, 0x08, 0x10}) score[b] = 120;
    // x86 code: prefixes, opcodes and operand bytes seen everywhere in it.
    score[0x48] = 180;  // 'H', REX.W
    for (int b : {0x44, 0x4C, 0x24, 0x89}) score[b] = 150;  // 'D', 'L', '$'
    score[0x8B] = 170;
    for (int b : {0x0F, 0xE8, 0x83, 0x85, 0xC0, 0xC3, 0x74, 0x75, 0xF0})
      score[b] = std::max<uint8_t>(score[b], 120);
  }
};
constexpr CommonnessTable Commonness{};

// The two places of the pattern the vector sift compares (the same place twice
// for a one-byte pattern), and at each place the file bytes that fold to the
// pattern's byte: one, or two when a letter is folded (the second form
// repeats the first when there is only one).
struct Sift {
  uint32_t at[2] = {};
  uint8_t forms[2][2] = {};
  bool twoForms = false;  // some place has two forms
  bool usable = false;    // every place has one or two forms

  explicit Sift(const Matcher& m) {
    int cost[MaxPattern] = {};
    for (uint32_t i = 0; i < m.n; ++i) {
      int count = 0, worst = 0;
      for (int b = 0; b < 256; ++b) {
        if (m.fold[b] != m.pattern[i]) continue;
        ++count;
        worst = std::max<int>(worst, Commonness.score[b]);
      }
      if (count < 1 || count > 2) return;  // no vector sift for this fold
      cost[i] = worst + (count == 2 ? 8 : 0);
    }
    uint32_t best = 0;
    for (uint32_t i = 1; i < m.n; ++i)
      if (cost[i] < cost[best]) best = i;
    uint32_t second = best;
    int secondCost = 1 << 20;
    for (uint32_t i = 0; i < m.n; ++i) {
      if (i == best) continue;
      // A second place with the same byte tells less about a candidate.
      const int c = cost[i] + (m.pattern[i] == m.pattern[best] ? 64 : 0);
      if (c < secondCost) {
        second = i;
        secondCost = c;
      }
    }
    at[0] = best;
    at[1] = second;
    for (int t = 0; t < 2; ++t) {
      int found = 0;
      for (int b = 0; b < 256 && found < 2; ++b)
        if (m.fold[b] == m.pattern[at[t]]) forms[t][found++] = static_cast<uint8_t>(b);
      if (found == 1) forms[t][1] = forms[t][0];
      else twoForms = true;
    }
    usable = true;
  }
};

// Whether the candidate starting at c matches the pattern.
inline bool Matches(const uint8_t* c, const Matcher& m) {
  for (uint32_t k = 0; k < m.n; ++k)
    if (m.fold[c[k]] != m.pattern[k]) return false;
  return true;
}

// What the processor offers for the sift.
enum class VectorLevel { none, sse2, avx2, avx512 };

VectorLevel DetectVectors() {
#if ZARN_SCAN_VECTORS
  if (__builtin_cpu_supports("avx512bw")) return VectorLevel::avx512;
  return __builtin_cpu_supports("avx2") ? VectorLevel::avx2 : VectorLevel::sse2;
#else
  return VectorLevel::none;
#endif
}

// The candidates whose bits are set in `mask` (bit j: the candidate at
// base + j) compared whole, the lowest first: true and the first that matches
// in `hit`.
inline bool FirstMatch(const uint8_t* w, uint64_t base, uint64_t mask, const Matcher& m, uint64_t& hit) {
  for (; mask != 0; mask &= mask - 1) {
    const uint64_t c = base + static_cast<uint64_t>(__builtin_ctzll(mask));
    if (Matches(w + c, m)) {
      hit = c;
      return true;
    }
  }
  return false;
}

// The same, the highest first.
inline bool LastMatch(const uint8_t* w, int64_t base, uint64_t mask, const Matcher& m, int64_t& hit) {
  while (mask != 0) {
    const int bit = 63 - __builtin_clzll(mask);
    if (Matches(w + base + bit, m)) {
      hit = base + bit;
      return true;
    }
    mask &= ~(uint64_t{1} << bit);
  }
  return false;
}

#if ZARN_SCAN_VECTORS
// The sift of 64, 32 or 16 consecutive candidates: bit j set when candidate j
// has the pattern's bytes at both places (p and q point at the first
// candidate's places; `forms` holds the two forms of each place in every
// byte). The loads cover only the candidates' own bytes, so nothing past the
// window is read. The loops below keep their position in a register and give
// it back at the end: written through a reference inside the loop, it would
// go to memory on every turn.
template <bool TwoForms>
__attribute__((target("avx512f,avx512bw"))) inline uint64_t Sift64(const uint8_t* p, const uint8_t* q,
                                                                    const __m512i* forms) {
  const __m512i x = _mm512_loadu_si512(p);
  const __m512i y = _mm512_loadu_si512(q);
  __mmask64 a = _mm512_cmpeq_epi8_mask(x, forms[0]);
  if constexpr (TwoForms) a |= _mm512_cmpeq_epi8_mask(x, forms[1]);
  // The second place is compared only where the first matched.
  __mmask64 b = _mm512_mask_cmpeq_epi8_mask(a, y, forms[2]);
  if constexpr (TwoForms) b |= _mm512_mask_cmpeq_epi8_mask(a, y, forms[3]);
  return b;
}

template <bool TwoForms>
__attribute__((target("avx2"))) inline uint32_t Sift32(const uint8_t* p, const uint8_t* q, const __m256i* forms) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  __m256i a = _mm256_cmpeq_epi8(x, forms[0]);
  __m256i b = _mm256_cmpeq_epi8(y, forms[2]);
  if constexpr (TwoForms) {
    a = _mm256_or_si256(a, _mm256_cmpeq_epi8(x, forms[1]));
    b = _mm256_or_si256(b, _mm256_cmpeq_epi8(y, forms[3]));
  }
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
}

template <bool TwoForms>
inline uint32_t Sift16(const uint8_t* p, const uint8_t* q, const __m128i* forms) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  __m128i a = _mm_cmpeq_epi8(x, forms[0]);
  __m128i b = _mm_cmpeq_epi8(y, forms[2]);
  if constexpr (TwoForms) {
    a = _mm_or_si128(a, _mm_cmpeq_epi8(x, forms[1]));
    b = _mm_or_si128(b, _mm_cmpeq_epi8(y, forms[3]));
  }
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(a, b)));
}

inline char Form(const Sift& f, int n) { return static_cast<char>(f.forms[n >> 1][n & 1]); }

// Forward: the candidates from i on, as long as a whole block of them is at
// or before `last`; i is left at the first candidate not sifted.
template <bool TwoForms>
__attribute__((target("avx512f,avx512bw"))) bool Forward512(const uint8_t* w, uint64_t& i, uint64_t last,
                                                             const Matcher& m, const Sift& f, uint64_t& hit) {
  const __m512i forms[4] = {_mm512_set1_epi8(Form(f, 0)), _mm512_set1_epi8(Form(f, 1)),
                            _mm512_set1_epi8(Form(f, 2)), _mm512_set1_epi8(Form(f, 3))};
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  uint64_t at = i;
  for (; at + 127 <= last; at += 128) {
    const uint64_t lo = Sift64<TwoForms>(p + at, q + at, forms);
    const uint64_t hi = Sift64<TwoForms>(p + at + 64, q + at + 64, forms);
    if ((lo | hi) != 0 && (FirstMatch(w, at, lo, m, hit) || FirstMatch(w, at + 64, hi, m, hit))) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
__attribute__((target("avx2"))) bool Forward256(const uint8_t* w, uint64_t& i, uint64_t last,
                                                const Matcher& m, const Sift& f, uint64_t& hit) {
  const __m256i forms[4] = {_mm256_set1_epi8(Form(f, 0)), _mm256_set1_epi8(Form(f, 1)),
                            _mm256_set1_epi8(Form(f, 2)), _mm256_set1_epi8(Form(f, 3))};
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  uint64_t at = i;
  for (; at + 63 <= last; at += 64) {
    const uint64_t mask = Sift32<TwoForms>(p + at, q + at, forms) |
                          uint64_t{Sift32<TwoForms>(p + at + 32, q + at + 32, forms)} << 32;
    if (mask != 0 && FirstMatch(w, at, mask, m, hit)) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
bool Forward128(const uint8_t* w, uint64_t& i, uint64_t last, const Matcher& m, const Sift& f,
                uint64_t& hit) {
  const __m128i forms[4] = {_mm_set1_epi8(Form(f, 0)), _mm_set1_epi8(Form(f, 1)), _mm_set1_epi8(Form(f, 2)),
                            _mm_set1_epi8(Form(f, 3))};
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  uint64_t at = i;
  for (; at + 15 <= last; at += 16) {
    const uint64_t mask = Sift16<TwoForms>(p + at, q + at, forms);
    if (mask != 0 && FirstMatch(w, at, mask, m, hit)) return true;
  }
  i = at;
  return false;
}

// Backward: the candidates from i down, as long as a whole block of them is
// at or after 0; i is left at the highest candidate not sifted.
template <bool TwoForms>
__attribute__((target("avx512f,avx512bw"))) bool Backward512(const uint8_t* w, int64_t& i, const Matcher& m,
                                                              const Sift& f, int64_t& hit) {
  const __m512i forms[4] = {_mm512_set1_epi8(Form(f, 0)), _mm512_set1_epi8(Form(f, 1)),
                            _mm512_set1_epi8(Form(f, 2)), _mm512_set1_epi8(Form(f, 3))};
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  int64_t at = i;
  for (; at >= 127; at -= 128) {
    const uint64_t lo = Sift64<TwoForms>(p + (at - 127), q + (at - 127), forms);
    const uint64_t hi = Sift64<TwoForms>(p + (at - 63), q + (at - 63), forms);
    if ((lo | hi) != 0 && (LastMatch(w, at - 63, hi, m, hit) || LastMatch(w, at - 127, lo, m, hit))) {
      return true;
    }
  }
  i = at;
  return false;
}

template <bool TwoForms>
__attribute__((target("avx2"))) bool Backward256(const uint8_t* w, int64_t& i, const Matcher& m,
                                                 const Sift& f, int64_t& hit) {
  const __m256i forms[4] = {_mm256_set1_epi8(Form(f, 0)), _mm256_set1_epi8(Form(f, 1)),
                            _mm256_set1_epi8(Form(f, 2)), _mm256_set1_epi8(Form(f, 3))};
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  int64_t at = i;
  for (; at >= 63; at -= 64) {
    const uint64_t mask = Sift32<TwoForms>(p + (at - 63), q + (at - 63), forms) |
                          uint64_t{Sift32<TwoForms>(p + (at - 31), q + (at - 31), forms)} << 32;
    if (mask != 0 && LastMatch(w, at - 63, mask, m, hit)) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
bool Backward128(const uint8_t* w, int64_t& i, const Matcher& m, const Sift& f, int64_t& hit) {
  const __m128i forms[4] = {_mm_set1_epi8(Form(f, 0)), _mm_set1_epi8(Form(f, 1)), _mm_set1_epi8(Form(f, 2)),
                            _mm_set1_epi8(Form(f, 3))};
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  int64_t at = i;
  for (; at >= 15; at -= 16) {
    const uint64_t mask = Sift16<TwoForms>(p + (at - 15), q + (at - 15), forms);
    if (mask != 0 && LastMatch(w, at - 15, mask, m, hit)) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
bool SiftForwardVectors(const uint8_t* w, uint64_t& i, uint64_t last, const Matcher& m, const Sift& f,
                        VectorLevel level, uint64_t& hit) {
  if (level == VectorLevel::avx512 && Forward512<TwoForms>(w, i, last, m, f, hit)) return true;
  if (level >= VectorLevel::avx2 && Forward256<TwoForms>(w, i, last, m, f, hit)) return true;
  return Forward128<TwoForms>(w, i, last, m, f, hit);
}

template <bool TwoForms>
bool SiftBackwardVectors(const uint8_t* w, int64_t& i, const Matcher& m, const Sift& f, VectorLevel level,
                         int64_t& hit) {
  if (level == VectorLevel::avx512 && Backward512<TwoForms>(w, i, m, f, hit)) return true;
  if (level >= VectorLevel::avx2 && Backward256<TwoForms>(w, i, m, f, hit)) return true;
  return Backward128<TwoForms>(w, i, m, f, hit);
}
#endif

// The first candidate in [0, last] of the window w that matches: true and its
// index in `hit`, or false when there is none. The widest blocks go first,
// narrower ones and single candidates take the rest.
bool SiftForward(const uint8_t* w, uint64_t last, const Matcher& m, const Sift& f, VectorLevel level,
                 uint64_t& hit) {
  uint64_t i = 0;
#if ZARN_SCAN_VECTORS
  if (level != VectorLevel::none &&
      (f.twoForms ? SiftForwardVectors<true>(w, i, last, m, f, level, hit)
                  : SiftForwardVectors<false>(w, i, last, m, f, level, hit)))
    return true;
#else
  (void)level;
#endif
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  for (; i <= last; ++i) {
    const bool first = p[i] == f.forms[0][0] || p[i] == f.forms[0][1];
    if (first && (q[i] == f.forms[1][0] || q[i] == f.forms[1][1]) && Matches(w + i, m)) {
      hit = i;
      return true;
    }
  }
  return false;
}

// The last candidate in [0, from] of the window w that matches.
bool SiftBackward(const uint8_t* w, int64_t from, const Matcher& m, const Sift& f, VectorLevel level,
                  int64_t& hit) {
  int64_t i = from;
#if ZARN_SCAN_VECTORS
  if (level != VectorLevel::none &&
      (f.twoForms ? SiftBackwardVectors<true>(w, i, m, f, level, hit)
                  : SiftBackwardVectors<false>(w, i, m, f, level, hit)))
    return true;
#else
  (void)level;
#endif
  const uint8_t* p = w + f.at[0];
  const uint8_t* q = w + f.at[1];
  for (; i >= 0; --i) {
    const bool first = p[i] == f.forms[0][0] || p[i] == f.forms[0][1];
    if (first && (q[i] == f.forms[1][0] || q[i] == f.forms[1][1]) && Matches(w + i, m)) {
      hit = i;
      return true;
    }
  }
  return false;
}

// End (exclusive) of the searched area: the block's end in block mode, never
// past the end of the file (a block left behind by a truncation would
// otherwise send the scan past the last byte).
uint64_t AreaLimit(const Program& p) {
  uint64_t limit = p.file.length;
  if (p.search.SearchInBlock) limit = std::min<uint64_t>(limit, uint64_t{p.pos.blockBottom} + 1);
  return limit;
}

}  // namespace

void RebuildFoldedPattern(SearchState& s) {
  for (int i = 0; i < MaxPattern; ++i) s.FoldedPattern[i] = UpperCaseTable[s.SearchPattern[i]];
}

int ScanForward(Program& p, uint32_t start) {
  const Matcher m = MakeMatcher(p);
  const uint32_t n = m.n;
  if (n == 0) return 0;
  uint64_t a = start;
  if (a + n > AreaLimit(p)) return 0;

  // Shift by the distance from the last occurrence (before the last place)
  // of the byte under the candidate's last byte.
  uint8_t skip[256];
  std::memset(skip, static_cast<int>(n), sizeof skip);
  for (uint32_t i = 0; i + 1 < n; ++i) skip[m.pattern[i]] = static_cast<uint8_t>(n - 1 - i);
  EndBytes ends(m);
  const Sift sift(m);
  const VectorLevel level = sift.usable ? DetectVectors() : VectorLevel::none;

  PositionWindow(p, static_cast<uint32_t>(a), n);
  for (;;) {
    const uint64_t limit = AreaLimit(p);
    const uint64_t top = p.pos.bufferTop;
    const uint64_t end = std::min<uint64_t>(limit, p.pos.bufferBottom);
    if (a < top || a + n > end) return 0;  // the file shrank under the window
    const uint8_t* w = p.rb.data.data() + (a - top);  // w[i] is the byte at a + i
    const uint64_t room = end - a;
    // pos: the end of the next candidate, relative to a.
    uint64_t pos = n;
    if (level != VectorLevel::none) {
      uint64_t hit = 0;
      if (SiftForward(w, room - n, m, sift, level, hit)) {
        p.search.FoundOffset = static_cast<uint32_t>(a + hit);
        return 1;
      }
      pos = room + 1;  // every candidate of the window is checked
    } else {
      ends.Restart();
      while (pos <= room) {
        if (ends.count > 0 && m.fold[w[pos - 1]] != m.pattern[n - 1]) {
          pos = ends.Next(w, pos - 1, room) + 1;
          if (pos > room) break;
        }
        uint32_t k = 0;
        while (k < n && m.pattern[n - 1 - k] == m.fold[w[pos - 1 - k]]) ++k;
        if (k == n) {
          p.search.FoundOffset = static_cast<uint32_t>(a + pos - n);
          return 1;
        }
        pos += skip[m.fold[w[pos - 1]]];
      }
    }
    a = a + pos - n;  // the next candidate, past this window
    if (a + n > limit) return 0;
    if (EscPressed(p)) return -1;
    WriteBackReplacements(p);
    p.pos.bufferTop = static_cast<uint32_t>(a);
    FillBuffer(p);
  }
}

int ScanBackward(Program& p, uint32_t start) {
  const Matcher m = MakeMatcher(p);
  const uint32_t n = m.n;
  if (n == 0) return 0;
  const SearchState& s = p.search;
  const int64_t first = s.SearchInBlock ? int64_t{p.pos.blockTop} : 0;  // lowest candidate
  uint64_t limit = AreaLimit(p);
  if (limit < n) return 0;
  int64_t a = start;
  if (static_cast<uint64_t>(a) + n > limit) a = static_cast<int64_t>(limit - n);
  if (a < first) return 0;

  // Shift by the smallest index >= 1 at which the byte under the candidate's
  // first byte occurs in the pattern.
  uint8_t skip[256];
  std::memset(skip, static_cast<int>(n), sizeof skip);
  for (uint32_t i = n - 1; i >= 1; --i) skip[m.pattern[i]] = static_cast<uint8_t>(i);
  const Sift sift(m);
  const VectorLevel level = sift.usable ? DetectVectors() : VectorLevel::none;

  PositionWindow(p, static_cast<uint32_t>(a), n);
  for (;;) {
    const int64_t top = p.pos.bufferTop;
    const int64_t lo = std::max(top, first);
    if (a < lo || static_cast<uint64_t>(a) + n > p.pos.bufferBottom) return 0;  // file shrank
    const uint8_t* w = p.rb.data.data() + (lo - top);  // w[i] is the byte at lo + i
    int64_t rel = a - lo;
    if (level != VectorLevel::none) {
      int64_t hit = 0;
      if (SiftBackward(w, rel, m, sift, level, hit)) {
        p.search.FoundOffset = static_cast<uint32_t>(lo + hit);
        return 1;
      }
      rel = -1;  // every candidate of the window is checked
    }
    while (rel >= 0) {
      uint32_t k = 0;
      while (k < n && m.pattern[k] == m.fold[w[rel + k]]) ++k;
      if (k == n) {
        p.search.FoundOffset = static_cast<uint32_t>(lo + rel);
        return 1;
      }
      rel -= skip[m.fold[w[rel]]];
    }
    const int64_t c = lo + rel;  // the next candidate, before this window
    if (c < first) return 0;
    if (EscPressed(p)) return -1;
    WriteBackReplacements(p);
    // The next window ends where the next candidate ends.
    p.pos.bufferTop = c + n > BufferSize ? static_cast<uint32_t>(c + n - BufferSize) : 0;
    FillBuffer(p);
    a = c;
  }
}

int SearchFrom(Program& p, uint32_t start, uint32_t end) {
  const SearchState& s = p.search;
  const Position& pos = p.pos;
  if (s.SearchInBlock) {
    if (p.block.state != 2) return -5;
    if (pos.blockTop <= pos.current && pos.current <= pos.blockBottom) {
      start = end = pos.current;
    } else {
      start = pos.blockTop;
      end = pos.blockBottom;
    }
  }
  return s.SearchBackward ? ScanBackward(p, end) : ScanForward(p, start);
}

int NextSearch(Program& p, bool withMessages) {
  SearchState& s = p.search;
  if (s.patternLength == 0) {
    PushKey(p, KeyF(7));
    return -2;
  }
  if (withMessages) {
    s.savedPosition = p.pos;
    ShowProcessing(p);
  }
  int code;
  if (s.SearchInBlock && (p.block.state != 2 || s.FoundOffset < p.pos.blockTop ||
                          s.FoundOffset > p.pos.blockBottom))
    code = -4;
  else if (!s.SearchBackward)
    code = s.FoundOffset == UINT32_MAX ? 0 : ScanForward(p, s.FoundOffset + 1);
  else
    code = s.FoundOffset == 0 ? 0 : ScanBackward(p, s.FoundOffset - 1);
  if (withMessages) ReportSearchResult(p, code);
  return code;
}

void ReportSearchResult(Program& p, int code) {
  if (code < 1) p.pos = p.search.savedPosition;
  HideProcessing(p);
  switch (code) {
    case 0: ErrorBox(p, "Target not found"); break;
    case -1: ErrorBox(p, "Aborted by user"); break;
    case -4: ErrorBox(p, "Search out block"); break;
    case -5: ErrorBox(p, "Block not marked"); break;
    default: break;
  }
  // A failed scan may have moved the window: read it again where it was.
  if (code < 1 && (p.file.length > BufferSize || p.rb.readAt != p.pos.bufferTop)) FillBuffer(p);
}

int Search(Program& p, uint32_t start, uint32_t end) {
  SearchState& s = p.search;
  Screen& sc = p.screen;
  WindowImage img = BuildWindowImage(3, 66, "[F2:        /F4:     ]", 'L', "", 'C',
                                     {"ASCII:", "", "  Hex:"}, 'L');
  OpenWindow(p, img, sc.Attr(Colour::dialog), 0);
  int n = FindEdit(p, sc.TopForHeight(3), sc.LeftForWidth(66) + 7, s.SearchPattern, MaxPattern,
                   s.patternLength, 1);
  CloseWindow(p);
  RebuildFoldedPattern(s);
  if (n == 0) return -2;
  s.savedPosition = p.pos;
  ShowProcessing(p);
  int code = SearchFrom(p, start, end);
  ReportSearchResult(p, code);
  return code;
}

}  // namespace zarn
