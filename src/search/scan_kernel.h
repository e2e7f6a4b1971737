// The search kernel: finds a pattern in one span of bytes in memory. It knows
// nothing of files, read windows or the keyboard; the scanners of search.h
// run it over the read window, window by window.
//
// Candidates are sifted with vector compares where the processor has them
// (SSE2, AVX2 or AVX-512: 16, 32 or 64 candidates a compare): two places of
// the pattern whose bytes are rare in ordinary files are compared, and only
// candidates that pass both are compared whole. Without vector compares the
// scan is Boyer-Moore-Horspool, and the forward one jumps with memchr to the
// next byte that can end a hit. Every level finds the same hits.
#pragma once

#include <cstdint>
#include <span>

#include "program/search_state.h"

namespace zarn {

// The vector compares the sift uses; none is the plain Horspool scan.
enum class VectorLevel : uint8_t { none, sse2, avx2, avx512 };

// Whether this build and this processor can run `level` (none always can).
bool VectorLevelSupported(VectorLevel level);
// The widest level this build and this processor can run.
VectorLevel WidestVectorLevel();

// How a span's bytes are folded before they are compared with the pattern.
enum class Fold : uint8_t {
  exact,      // as they are (the hex row)
  upperCase,  // UpperCaseTable: Latin and Cyrillic letters in either case (the character row)
};

// A pattern of 1..MaxPattern bytes made ready for scanning, once for any
// number of spans. Its bytes are compared as given with the folded bytes of
// a span, so with Fold::upperCase they are upper case already (the program
// keeps that copy in SearchState::FoldedPattern). Longer patterns are cut to
// MaxPattern bytes.
struct ScanPattern {
  ScanPattern(std::span<const uint8_t> pattern, Fold fold);

  uint32_t length() const { return n; }

  // What the constructor works out for the scans.
  uint8_t bytes[MaxPattern] = {};
  const unsigned char* fold;  // fold[b]: the form of b compared with the pattern
  uint32_t n = 0;
  // Horspool shifts by the byte under a candidate's last (forward) or first
  // (backward) byte.
  uint8_t skipForward[256];
  uint8_t skipBackward[256];
  // The bytes that fold to the pattern's last byte when there are one or two
  // of them (else endCount is 0): the forward Horspool scan jumps from one to
  // the next with memchr.
  uint8_t endBytes[2] = {};
  int endCount = 0;
  // The two places the vector sift compares (the same place twice for a
  // one-byte pattern) and at each place the bytes that fold to the pattern's
  // byte: one, or two when a letter is folded (the second form repeats the
  // first when there is only one). Without one or two forms at every place
  // there is no vector sift.
  uint32_t siftAt[2] = {};
  uint8_t siftForms[2][2] = {};
  bool twoForms = false;
  bool siftUsable = false;
};

// What a scan of one span found. On a miss `at` is where the candidates that
// the scan has not ruled out go on, past the span's own: forward at least
// size - length + 1, backward at most -1 (a Horspool shift can rule out some
// of the candidates that reach past the span).
struct ScanStep {
  bool found = false;
  int64_t at = 0;  // found: the hit's index in the span
};

// The first candidate of `bytes` (index 0 .. size - length) that matches, with
// the sift of `level`, which the processor must support. Nothing outside the
// span is read.
ScanStep FindFirst(const ScanPattern& pattern, std::span<const uint8_t> bytes, VectorLevel level);
// The last one.
ScanStep FindLast(const ScanPattern& pattern, std::span<const uint8_t> bytes, VectorLevel level);

}  // namespace zarn
