// The search kernel: the vector sift and the Horspool scans over one span.
#include "search/scan_kernel.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZARN_SCAN_VECTORS 1
#else
#define ZARN_SCAN_VECTORS 0
#endif

#include "console/text_util.h"

namespace zarn {

namespace {

struct IdentityTableType {
  unsigned char map[256];
  constexpr IdentityTableType() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
  }
};
constexpr IdentityTableType IdentityTable{};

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

// Every value a fold gives: how many bytes fold to it, the first two of
// them, and how common the commonest of them is.
struct FoldForms {
  struct Forms {
    int count = 0;
    uint8_t first[2] = {};
    int worst = 0;
  };
  Forms of[256];
  constexpr explicit FoldForms(const unsigned char (&fold)[256]) : of() {
    for (int b = 0; b < 256; ++b) {
      Forms& to = of[fold[b]];
      if (to.count < 2) to.first[to.count] = static_cast<uint8_t>(b);
      ++to.count;
      to.worst = std::max<int>(to.worst, Commonness.score[b]);
    }
  }
};
constexpr FoldForms IdentityForms{IdentityTable.map};
constexpr FoldForms UpperCaseForms{UpperCaseTable.map};

// Whether the candidate starting at c matches the pattern.
inline bool Matches(const uint8_t* c, const ScanPattern& s) {
  for (uint32_t k = 0; k < s.n; ++k)
    if (s.fold[c[k]] != s.bytes[k]) return false;
  return true;
}

// Where the forward Horspool scan of one span has found the pattern's end
// bytes. Each byte's next place is kept, so that two bytes cost no rescanning.
struct EndBytePlaces {
  uint64_t next[2] = {};
  bool known[2] = {};

  // The first index >= from (and < room) of an end byte in w, or room.
  uint64_t Next(const ScanPattern& s, const uint8_t* w, uint64_t from, uint64_t room) {
    uint64_t best = room;
    for (int t = 0; t < s.endCount; ++t) {
      if (!known[t] || next[t] < from) {
        const void* hit = std::memchr(w + from, s.endBytes[t], room - from);
        next[t] = hit != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - w) : room;
        known[t] = true;
      }
      best = std::min(best, next[t]);
    }
    return best;
  }
};

// The candidates whose bits are set in `mask` (bit j: the candidate at
// base + j) compared whole, the lowest first: true and the first that matches
// in `hit`.
inline bool FirstMatch(const uint8_t* w, uint64_t base, uint64_t mask, const ScanPattern& s, uint64_t& hit) {
  for (; mask != 0; mask &= mask - 1) {
    const uint64_t c = base + static_cast<uint64_t>(__builtin_ctzll(mask));
    if (Matches(w + c, s)) {
      hit = c;
      return true;
    }
  }
  return false;
}

// The same, the highest first.
inline bool LastMatch(const uint8_t* w, int64_t base, uint64_t mask, const ScanPattern& s, int64_t& hit) {
  while (mask != 0) {
    const int bit = 63 - __builtin_clzll(mask);
    if (Matches(w + base + bit, s)) {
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
// span is read. The loops below keep their position in a register and give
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
__attribute__((target("avx2"))) inline uint32_t Sift32(const uint8_t* p, const uint8_t* q,
                                                       const __m256i* forms) {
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

inline char Form(const ScanPattern& s, int n) { return static_cast<char>(s.siftForms[n >> 1][n & 1]); }

// Forward: the candidates from i on, as long as a whole block of them is at
// or before `last`; i is left at the first candidate not sifted.
template <bool TwoForms>
__attribute__((target("avx512f,avx512bw"))) bool Forward512(const uint8_t* w, uint64_t& i, uint64_t last,
                                                            const ScanPattern& s, uint64_t& hit) {
  const __m512i forms[4] = {_mm512_set1_epi8(Form(s, 0)), _mm512_set1_epi8(Form(s, 1)),
                            _mm512_set1_epi8(Form(s, 2)), _mm512_set1_epi8(Form(s, 3))};
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  uint64_t at = i;
  for (; at + 127 <= last; at += 128) {
    const uint64_t lo = Sift64<TwoForms>(p + at, q + at, forms);
    const uint64_t hi = Sift64<TwoForms>(p + at + 64, q + at + 64, forms);
    if ((lo | hi) != 0 && (FirstMatch(w, at, lo, s, hit) || FirstMatch(w, at + 64, hi, s, hit))) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
__attribute__((target("avx2"))) bool Forward256(const uint8_t* w, uint64_t& i, uint64_t last,
                                                const ScanPattern& s, uint64_t& hit) {
  const __m256i forms[4] = {_mm256_set1_epi8(Form(s, 0)), _mm256_set1_epi8(Form(s, 1)),
                            _mm256_set1_epi8(Form(s, 2)), _mm256_set1_epi8(Form(s, 3))};
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  uint64_t at = i;
  for (; at + 63 <= last; at += 64) {
    const uint64_t mask = Sift32<TwoForms>(p + at, q + at, forms) |
                          uint64_t{Sift32<TwoForms>(p + at + 32, q + at + 32, forms)} << 32;
    if (mask != 0 && FirstMatch(w, at, mask, s, hit)) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
bool Forward128(const uint8_t* w, uint64_t& i, uint64_t last, const ScanPattern& s, uint64_t& hit) {
  const __m128i forms[4] = {_mm_set1_epi8(Form(s, 0)), _mm_set1_epi8(Form(s, 1)), _mm_set1_epi8(Form(s, 2)),
                            _mm_set1_epi8(Form(s, 3))};
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  uint64_t at = i;
  for (; at + 15 <= last; at += 16) {
    const uint64_t mask = Sift16<TwoForms>(p + at, q + at, forms);
    if (mask != 0 && FirstMatch(w, at, mask, s, hit)) return true;
  }
  i = at;
  return false;
}

// Backward: the candidates from i down, as long as a whole block of them is
// at or after 0; i is left at the highest candidate not sifted.
template <bool TwoForms>
__attribute__((target("avx512f,avx512bw"))) bool Backward512(const uint8_t* w, int64_t& i,
                                                             const ScanPattern& s, int64_t& hit) {
  const __m512i forms[4] = {_mm512_set1_epi8(Form(s, 0)), _mm512_set1_epi8(Form(s, 1)),
                            _mm512_set1_epi8(Form(s, 2)), _mm512_set1_epi8(Form(s, 3))};
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  int64_t at = i;
  for (; at >= 127; at -= 128) {
    const uint64_t lo = Sift64<TwoForms>(p + (at - 127), q + (at - 127), forms);
    const uint64_t hi = Sift64<TwoForms>(p + (at - 63), q + (at - 63), forms);
    if ((lo | hi) != 0 && (LastMatch(w, at - 63, hi, s, hit) || LastMatch(w, at - 127, lo, s, hit))) {
      return true;
    }
  }
  i = at;
  return false;
}

template <bool TwoForms>
__attribute__((target("avx2"))) bool Backward256(const uint8_t* w, int64_t& i, const ScanPattern& s,
                                                 int64_t& hit) {
  const __m256i forms[4] = {_mm256_set1_epi8(Form(s, 0)), _mm256_set1_epi8(Form(s, 1)),
                            _mm256_set1_epi8(Form(s, 2)), _mm256_set1_epi8(Form(s, 3))};
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  int64_t at = i;
  for (; at >= 63; at -= 64) {
    const uint64_t mask = Sift32<TwoForms>(p + (at - 63), q + (at - 63), forms) |
                          uint64_t{Sift32<TwoForms>(p + (at - 31), q + (at - 31), forms)} << 32;
    if (mask != 0 && LastMatch(w, at - 63, mask, s, hit)) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
bool Backward128(const uint8_t* w, int64_t& i, const ScanPattern& s, int64_t& hit) {
  const __m128i forms[4] = {_mm_set1_epi8(Form(s, 0)), _mm_set1_epi8(Form(s, 1)), _mm_set1_epi8(Form(s, 2)),
                            _mm_set1_epi8(Form(s, 3))};
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  int64_t at = i;
  for (; at >= 15; at -= 16) {
    const uint64_t mask = Sift16<TwoForms>(p + (at - 15), q + (at - 15), forms);
    if (mask != 0 && LastMatch(w, at - 15, mask, s, hit)) return true;
  }
  i = at;
  return false;
}

template <bool TwoForms>
bool SiftForwardVectors(const uint8_t* w, uint64_t& i, uint64_t last, const ScanPattern& s, VectorLevel level,
                        uint64_t& hit) {
  if (level == VectorLevel::avx512 && Forward512<TwoForms>(w, i, last, s, hit)) return true;
  if (level >= VectorLevel::avx2 && Forward256<TwoForms>(w, i, last, s, hit)) return true;
  return Forward128<TwoForms>(w, i, last, s, hit);
}

template <bool TwoForms>
bool SiftBackwardVectors(const uint8_t* w, int64_t& i, const ScanPattern& s, VectorLevel level,
                         int64_t& hit) {
  if (level == VectorLevel::avx512 && Backward512<TwoForms>(w, i, s, hit)) return true;
  if (level >= VectorLevel::avx2 && Backward256<TwoForms>(w, i, s, hit)) return true;
  return Backward128<TwoForms>(w, i, s, hit);
}
#endif

// The first candidate in [0, last] of w that matches: true and its
// index in `hit`, or false when there is none. The widest blocks go first,
// narrower ones and single candidates take the rest.
bool SiftForward(const uint8_t* w, uint64_t last, const ScanPattern& s, VectorLevel level, uint64_t& hit) {
  uint64_t i = 0;
#if ZARN_SCAN_VECTORS
  if (s.twoForms ? SiftForwardVectors<true>(w, i, last, s, level, hit)
                 : SiftForwardVectors<false>(w, i, last, s, level, hit))
    return true;
#else
  (void)level;
#endif
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  for (; i <= last; ++i) {
    const bool first = p[i] == s.siftForms[0][0] || p[i] == s.siftForms[0][1];
    if (first && (q[i] == s.siftForms[1][0] || q[i] == s.siftForms[1][1]) && Matches(w + i, s)) {
      hit = i;
      return true;
    }
  }
  return false;
}

// The last candidate in [0, from] of w that matches.
bool SiftBackward(const uint8_t* w, int64_t from, const ScanPattern& s, VectorLevel level, int64_t& hit) {
  int64_t i = from;
#if ZARN_SCAN_VECTORS
  if (s.twoForms ? SiftBackwardVectors<true>(w, i, s, level, hit)
                 : SiftBackwardVectors<false>(w, i, s, level, hit))
    return true;
#else
  (void)level;
#endif
  const uint8_t* p = w + s.siftAt[0];
  const uint8_t* q = w + s.siftAt[1];
  for (; i >= 0; --i) {
    const bool first = p[i] == s.siftForms[0][0] || p[i] == s.siftForms[0][1];
    if (first && (q[i] == s.siftForms[1][0] || q[i] == s.siftForms[1][1]) && Matches(w + i, s)) {
      hit = i;
      return true;
    }
  }
  return false;
}

}  // namespace

ScanPattern::ScanPattern(std::span<const uint8_t> pattern, Fold f)
    : fold(f == Fold::exact ? IdentityTable.map : UpperCaseTable.map),
      n(static_cast<uint32_t>(std::min<size_t>(pattern.size(), MaxPattern))) {
  std::copy_n(pattern.begin(), n, bytes);
  std::memset(skipForward, static_cast<int>(n), sizeof skipForward);
  std::memset(skipBackward, static_cast<int>(n), sizeof skipBackward);
  if (n == 0) return;
  // Forward: the distance from the byte's last place before the last one to
  // the end. Backward: the byte's smallest place >= 1.
  for (uint32_t i = 0; i + 1 < n; ++i) skipForward[bytes[i]] = static_cast<uint8_t>(n - 1 - i);
  for (uint32_t i = n - 1; i >= 1; --i) skipBackward[bytes[i]] = static_cast<uint8_t>(i);

  const FoldForms& forms = f == Fold::exact ? IdentityForms : UpperCaseForms;
  const FoldForms::Forms& end = forms.of[bytes[n - 1]];
  endCount = end.count <= 2 ? end.count : 0;
  endBytes[0] = end.first[0];
  endBytes[1] = end.first[1];

  // The sift's places: the two of the lowest cost, a rare byte costing less.
  int cost[MaxPattern] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const FoldForms::Forms& at = forms.of[bytes[i]];
    if (at.count < 1 || at.count > 2) return;  // no vector sift for this fold
    cost[i] = at.worst + (at.count == 2 ? 8 : 0);
  }
  uint32_t best = 0;
  for (uint32_t i = 1; i < n; ++i)
    if (cost[i] < cost[best]) best = i;
  uint32_t second = best;
  int secondCost = 1 << 20;
  for (uint32_t i = 0; i < n; ++i) {
    if (i == best) continue;
    // A second place with the same byte tells less about a candidate.
    const int c = cost[i] + (bytes[i] == bytes[best] ? 64 : 0);
    if (c < secondCost) {
      second = i;
      secondCost = c;
    }
  }
  siftAt[0] = best;
  siftAt[1] = second;
  for (int t = 0; t < 2; ++t) {
    const FoldForms::Forms& at = forms.of[bytes[siftAt[t]]];
    siftForms[t][0] = at.first[0];
    // One form: the second repeats the first.
    siftForms[t][1] = at.count == 2 ? at.first[1] : at.first[0];
    if (at.count == 2) twoForms = true;
  }
  siftUsable = true;
}

bool VectorLevelSupported(VectorLevel level) {
#if ZARN_SCAN_VECTORS
  switch (level) {
    case VectorLevel::none:
    case VectorLevel::sse2: return true;
    case VectorLevel::avx2: return __builtin_cpu_supports("avx2");
    case VectorLevel::avx512: return __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  return level == VectorLevel::none;
#endif
}

VectorLevel WidestVectorLevel() {
  for (VectorLevel level : {VectorLevel::avx512, VectorLevel::avx2, VectorLevel::sse2})
    if (VectorLevelSupported(level)) return level;
  return VectorLevel::none;
}

ScanStep FindFirst(const ScanPattern& s, std::span<const uint8_t> bytes, VectorLevel level) {
  const uint32_t n = s.n;
  const uint64_t room = bytes.size();
  if (n == 0 || room < n) return {false, 0};
  const uint8_t* w = bytes.data();
  if (s.siftUsable && level != VectorLevel::none) {
    uint64_t hit = 0;
    if (SiftForward(w, room - n, s, level, hit)) return {true, static_cast<int64_t>(hit)};
    return {false, static_cast<int64_t>(room - n + 1)};  // every candidate is checked
  }
  // pos: the end of the next candidate.
  EndBytePlaces ends;
  uint64_t pos = n;
  while (pos <= room) {
    if (s.endCount > 0 && s.fold[w[pos - 1]] != s.bytes[n - 1]) {
      pos = ends.Next(s, w, pos - 1, room) + 1;
      if (pos > room) break;
    }
    uint32_t k = 0;
    while (k < n && s.bytes[n - 1 - k] == s.fold[w[pos - 1 - k]]) ++k;
    if (k == n) return {true, static_cast<int64_t>(pos - n)};
    pos += s.skipForward[s.fold[w[pos - 1]]];
  }
  return {false, static_cast<int64_t>(pos - n)};
}

ScanStep FindLast(const ScanPattern& s, std::span<const uint8_t> bytes, VectorLevel level) {
  const uint32_t n = s.n;
  if (n == 0 || bytes.size() < n) return {false, -1};
  const uint8_t* w = bytes.data();
  int64_t rel = static_cast<int64_t>(bytes.size() - n);  // the next candidate
  if (s.siftUsable && level != VectorLevel::none) {
    int64_t hit = 0;
    if (SiftBackward(w, rel, s, level, hit)) return {true, hit};
    return {false, -1};  // every candidate is checked
  }
  while (rel >= 0) {
    uint32_t k = 0;
    while (k < n && s.bytes[k] == s.fold[w[rel + k]]) ++k;
    if (k == n) return {true, rel};
    rel -= s.skipBackward[s.fold[w[rel]]];
  }
  return {false, rel};
}

}  // namespace zarn
