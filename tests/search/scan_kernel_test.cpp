#include "search/scan_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "search/scan_reference.h"

namespace zarn::test {

namespace {

const char* LevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::none: return "plain";
    case VectorLevel::sse2: return "SSE2";
    case VectorLevel::avx2: return "AVX2";
    case VectorLevel::avx512: return "AVX-512";
  }
  return "?";
}

// The plain scan and every vector level this processor has.
std::vector<VectorLevel> Levels() {
  std::vector<VectorLevel> levels;
  for (VectorLevel level : {VectorLevel::none, VectorLevel::sse2, VectorLevel::avx2, VectorLevel::avx512})
    if (VectorLevelSupported(level)) levels.push_back(level);
  return levels;
}

ScanPattern Prepared(const std::string& pattern, bool exact) {
  std::vector<uint8_t> bytes(pattern.begin(), pattern.end());
  if (!exact)
    for (uint8_t& b : bytes) b = UpperCaseTable[b];
  return ScanPattern(bytes, exact ? Fold::exact : Fold::upperCase);
}

// The hits of the kernel, in order, walked three ways: forward with each
// span starting one past the last hit and ending where the bytes end;
// backward with each span starting at 0 and ending where the candidate
// before the last hit ends; and through windows of `window` bytes as the
// file scanners move them, going on from where a missed window left off.
// A miss that does not go on past its span's candidates is a failure.
struct Walks {
  std::vector<uint32_t> forward, backward, windowed, windowedBack;
  std::string fault;
};

Walks Walk(const ScanPattern& p, const std::vector<uint8_t>& bytes, VectorLevel level, size_t window) {
  Walks w;
  const int64_t n = p.length();
  const int64_t size = static_cast<int64_t>(bytes.size());
  for (int64_t from = 0;;) {
    const ScanStep step = FindFirst(p, std::span(bytes).subspan(static_cast<size_t>(from)), level);
    if (!step.found) break;
    w.forward.push_back(static_cast<uint32_t>(from + step.at));
    from += step.at + 1;
  }
  for (int64_t end = size;;) {
    const ScanStep step = FindLast(p, std::span(bytes).first(static_cast<size_t>(end)), level);
    if (!step.found) break;
    w.backward.push_back(static_cast<uint32_t>(step.at));
    if (step.at == 0) break;
    end = step.at - 1 + n;
  }
  std::reverse(w.backward.begin(), w.backward.end());

  for (int64_t a = 0; a + n <= size;) {
    const int64_t room = std::min<int64_t>(static_cast<int64_t>(window), size - a);
    const ScanStep step = FindFirst(p, std::span(bytes).subspan(static_cast<size_t>(a), room), level);
    if (step.found) {
      w.windowed.push_back(static_cast<uint32_t>(a + step.at));
      a += step.at + 1;
    } else if (step.at < room - n + 1) {
      w.fault = "a forward miss at " + std::to_string(a) + " goes on at " + std::to_string(step.at);
      break;
    } else {
      a += step.at;
    }
  }
  for (int64_t c = size - n; c >= 0;) {
    const int64_t lo = std::max<int64_t>(0, c + n - static_cast<int64_t>(window));
    const ScanStep step = FindLast(p, std::span(bytes).subspan(static_cast<size_t>(lo), c + n - lo), level);
    if (step.found) {
      w.windowedBack.push_back(static_cast<uint32_t>(lo + step.at));
      c = lo + step.at - 1;
    } else if (step.at > -1) {
      w.fault = "a backward miss at " + std::to_string(c) + " goes on at " + std::to_string(step.at);
      break;
    } else {
      c = lo + step.at;
    }
  }
  std::reverse(w.windowedBack.begin(), w.windowedBack.end());
  return w;
}

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

}  // namespace

// Spans of random bytes, of few letters in both cases, periodic Latin and
// Cyrillic letters, and random bytes with the pattern planted in mixed case
// at both edges and around every multiple of 16 (where the vector blocks
// end and single candidates take the rest); span lengths on both sides of
// the block sizes; patterns of 1 to 20 bytes; exact and folded.
TEST(ScanKernel, EveryLevelAgreesWithAPlainSearch) {
  const std::vector<VectorLevel> levels = Levels();
  std::string ran;
  for (VectorLevel level : levels) ran += std::string(" ") + LevelName(level);
  std::printf("vector levels tested:%s\n", ran.c_str());

  const uint32_t sizes[] = {0,  1,  2,   3,   15,  16,  17,  31,  32,  33,   63,  64,
                            65, 95, 127, 128, 129, 191, 255, 256, 257, 1000, 4099};
  Generator g{5};
  int checkedHits = 0;
  for (int kind = 0; kind < 4; ++kind) {
    for (uint32_t size : sizes) {
      for (uint32_t n = 1; n <= MaxPattern; ++n) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
          switch (kind) {
            case 1: bytes[i] = static_cast<uint8_t>("aAbB"[g.Below(4)]); break;
            case 2: bytes[i] = static_cast<uint8_t>("ab\xA0\x80"[i % 4]); break;
            default: bytes[i] = static_cast<uint8_t>(g.Next()); break;
          }
        }
        std::string pattern;
        if (kind == 0 && n <= size && n % 2 == 0) {  // taken from the span: at least one hit
          const uint32_t at = g.Below(size - n + 1);
          pattern.assign(bytes.begin() + at, bytes.begin() + at + n);
        } else if (kind == 1 || kind == 2) {
          for (uint32_t i = 0; i < n; ++i) pattern.push_back("aAbB\xA0\x80"[g.Below(kind == 1 ? 4 : 6)]);
        } else {
          for (uint32_t i = 0; i < n; ++i) pattern.push_back(static_cast<char>(g.Next()));
        }
        if (kind == 3 && n <= size) {
          // Starting or ending next to each multiple of 16, and at both edges.
          std::vector<int64_t> places;
          for (int64_t edge = 16; edge <= size; edge += 16) {
            for (int64_t d : {-1, 0, 1}) places.insert(places.end(), {edge + d, edge + d - (n - 1)});
          }
          places.insert(places.end(), {0, size - n});
          for (int64_t at : places) {
            if (at < 0 || at + n > size) continue;
            const std::string text = CaseVariant(pattern, g);
            std::copy(text.begin(), text.end(), bytes.begin() + at);
          }
        }
        for (bool exact : {false, true}) {
          const ScanPattern p = Prepared(pattern, exact);
          const std::vector<uint32_t> want = ReferenceHits(bytes, pattern, exact, 0, size);
          checkedHits += static_cast<int>(want.size());
          const size_t window = n + 1 + g.Below(100);
          for (VectorLevel level : levels) {
            const Walks w = Walk(p, bytes, level, window);
            const bool same = w.fault.empty() && w.forward == want && w.backward == want &&
                              w.windowed == want && w.windowedBack == want;
            if (!same) {
              ADD_FAILURE() << LevelName(level) << " kind " << kind << " size " << size << " pattern "
                            << Hex(pattern) << (exact ? " exact" : " folded") << " window " << window
                            << ": " << w.fault << " hits " << want.size() << ", forward "
                            << w.forward.size() << ", backward " << w.backward.size() << ", windowed "
                            << w.windowed.size() << "/" << w.windowedBack.size();
              return;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(checkedHits, 20000);
}

}  // namespace zarn::test
