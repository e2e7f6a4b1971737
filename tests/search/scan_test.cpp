#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/text_util.h"
#include "file/opened_file.h"
#include "search/scan_reference.h"
#include "search/search.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// A program with an open file, for driving the scanners directly.
struct Scan : Scenario {
  explicit Scan(const std::vector<uint8_t>& bytes) { Open(dir.Write("f.bin", bytes)); }
  explicit Scan(const std::string& bytes) { Open(dir.Write("f.bin", bytes)); }

  // `exact`: as typed in the hex row; otherwise folded as in the character row.
  void SetPattern(const std::string& pattern, bool exact) {
    SearchState& s = p().search;
    std::memset(s.SearchPattern, 0, sizeof s.SearchPattern);
    std::memcpy(s.SearchPattern, pattern.data(), pattern.size());
    s.patternLength = static_cast<uint16_t>(pattern.size());
    s.HexInputRow = exact;
    RebuildFoldedPattern(s);
  }
  void SetBlock(uint32_t top, uint32_t bottom) {
    p().block.state = BlockState::Marked;
    p().pos.blockTop = top;
    p().pos.blockBottom = bottom;
    p().search.SearchInBlock = 1;
  }
  uint32_t found() { return p().search.FoundOffset; }
};

std::vector<uint8_t> Filler(size_t n, uint8_t byte = 'x') { return std::vector<uint8_t>(n, byte); }

void Put(std::vector<uint8_t>& v, size_t at, const std::string& s) {
  std::memcpy(v.data() + at, s.data(), s.size());
}

}  // namespace

TEST(SearchScan, HitsAcrossTheBorderOfTwoWindowsInBothDirections) {
  const uint32_t length = 200000;
  std::vector<uint8_t> bytes = Filler(length);
  // Forward from 0 the first window ends at 49152; backward from the end the
  // first window starts at length - 49152.
  Put(bytes, 49152 - 3, "NEEDLE");
  Put(bytes, length - 49152 - 2, "NEEDLE");
  Scan s(bytes);
  s.SetPattern("NEEDLE", true);

  ASSERT_EQ(ScanForward(s.p(), 0), SearchResult::Found);
  EXPECT_EQ(s.found(), 49152u - 3);
  // Found in the second window, which starts at a candidate before the hit.
  EXPECT_GT(s.p().pos.bufferTop, 49152u - 20);
  EXPECT_LE(s.p().pos.bufferTop, s.found());
  ASSERT_EQ(ScanForward(s.p(), s.found() + 1), SearchResult::Found);
  EXPECT_EQ(s.found(), length - 49152 - 2);
  EXPECT_EQ(ScanForward(s.p(), s.found() + 1), SearchResult::NoHit);

  ASSERT_EQ(ScanBackward(s.p(), length - 1), SearchResult::Found);
  EXPECT_EQ(s.found(), length - 49152 - 2);
  EXPECT_LT(s.p().pos.bufferTop, length - 49152);  // found in the second window
  ASSERT_EQ(ScanBackward(s.p(), s.found() - 1), SearchResult::Found);
  EXPECT_EQ(s.found(), 49152u - 3);
  EXPECT_EQ(ScanBackward(s.p(), s.found() - 1), SearchResult::NoHit);
}

TEST(SearchScan, PatternLongerThanWhatRemainsIsNotFoundAtOnce) {
  Scan s(std::string("abcdefghij"));
  s.SetPattern("ghijk", true);
  EXPECT_EQ(ScanForward(s.p(), 6), SearchResult::NoHit);
  s.SetPattern("hij", true);
  EXPECT_EQ(ScanForward(s.p(), 8), SearchResult::NoHit);  // 8 + 3 > 10
  ASSERT_EQ(ScanForward(s.p(), 7), SearchResult::Found);
  EXPECT_EQ(s.found(), 7u);
  // Backward, a start too close to the end is pulled back to the last place
  // the pattern fits; a pattern longer than the file is not found.
  ASSERT_EQ(ScanBackward(s.p(), 9), SearchResult::Found);
  EXPECT_EQ(s.found(), 7u);
  s.SetPattern("abcdefghijk", true);
  EXPECT_EQ(ScanBackward(s.p(), 9), SearchResult::NoHit);
  EXPECT_EQ(ScanForward(s.p(), 0), SearchResult::NoHit);
}

TEST(SearchScan, CharacterRowFoldsLatinAndCyrillicHexRowIsExact) {
  // 866: 0xA0 0xE0 are lower-case a and r of the Cyrillic alphabet, 0x80 0x90
  // their capitals; 0xF0/0xF1 (Yo) are not folded.
  std::string file = std::string("..Text..TEXT..text..") + "\x80\x90" + ".." + "\xA0\xE0" + "..\xF0";
  Scan s(file);
  struct Case {
    std::string pattern;
    bool exact;
    std::vector<uint32_t> hits;
  };
  const Case cases[] = {
      {"text", false, {2, 8, 14}},
      {"TEXT", false, {2, 8, 14}},
      {"text", true, {14}},
      {"TEXT", true, {8}},
      {"\xA0\xE0", false, {20, 24}},
      {"\x80\x90", false, {20, 24}},
      {"\xA0\xE0", true, {24}},
      {"\xF1", false, {}},
  };
  for (const Case& c : cases) {
    s.SetPattern(c.pattern, c.exact);
    std::vector<uint32_t> hits;
    for (uint32_t at = 0; ScanForward(s.p(), at) == SearchResult::Found; at = s.found() + 1) hits.push_back(s.found());
    EXPECT_EQ(hits, c.hits) << c.pattern << (c.exact ? " exact" : " folded");
    std::vector<uint32_t> back;
    uint32_t at = static_cast<uint32_t>(file.size() - 1);
    while (ScanBackward(s.p(), at) == SearchResult::Found) {
      back.push_back(s.found());
      if (s.found() == 0) break;
      at = s.found() - 1;
    }
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, c.hits) << c.pattern << " backward";
  }
}

TEST(SearchScan, BlockModeLimitsTheScanAndFollowsTheCursor) {
  //                     0         1         2         3
  //                     0123456789012345678901234567890123
  Scan s(std::string("ab..ab..ab..ab..ab..ab..ab..ab..ab"));
  s.SetPattern("ab", true);

  // Without a marked block: "Block not marked" (-5), no scan.
  s.p().search.SearchInBlock = 1;
  s.p().block.state = BlockState::Marking;
  EXPECT_EQ(SearchFrom(s.p(), 0, 0), SearchResult::BlockNotMarked);

  // Block 5..16: the hit at 4 starts before it, the one at 16 ends after it.
  s.SetBlock(5, 16);
  struct Case {
    bool backward;
    uint32_t current;
    SearchResult code;
    uint32_t hit;
  };
  const Case cases[] = {
      {false, 0, SearchResult::Found, 8},    // cursor outside: from the block's top
      {false, 9, SearchResult::Found, 12},   // cursor inside: from the cursor
      {false, 13, SearchResult::NoHit, 0},   // 16..17 would pass the block's end
      {true, 30, SearchResult::Found, 12},   // cursor outside: from the block's bottom
      {true, 11, SearchResult::Found, 8},    // cursor inside: from the cursor
      {true, 7, SearchResult::NoHit, 0},     // 4 starts before the block
  };
  for (const Case& c : cases) {
    s.p().search.SearchBackward = c.backward;
    s.p().pos.current = c.current;
    EXPECT_EQ(SearchFrom(s.p(), 0, 33), c.code) << c.backward << " " << c.current;
    if (c.code == SearchResult::Found) {
      EXPECT_EQ(s.found(), c.hit) << c.backward << " " << c.current;
    }
  }
  // A whole block that is the pattern itself.
  s.SetBlock(12, 13);
  s.p().pos.current = 0;
  s.p().search.SearchBackward = false;
  ASSERT_EQ(SearchFrom(s.p(), 0, 0), SearchResult::Found);
  EXPECT_EQ(s.found(), 12u);
  s.p().search.SearchBackward = true;
  ASSERT_EQ(SearchFrom(s.p(), 0, 0), SearchResult::Found);
  EXPECT_EQ(s.found(), 12u);
}

TEST(SearchScan, BlockModeAcrossWindows) {
  const uint32_t length = 300000;
  std::vector<uint8_t> bytes = Filler(length);
  for (uint32_t at : {1000u, 60000u, 120000u, 200000u, 280000u}) Put(bytes, at, "K9");
  Scan s(bytes);
  s.SetPattern("k9", false);
  s.SetBlock(50000, 250000);
  s.p().pos.current = 0;
  std::vector<uint32_t> hits;
  ASSERT_EQ(SearchFrom(s.p(), 0, 0), SearchResult::Found);
  hits.push_back(s.found());
  while (NextSearch(s.p(), false) == SearchResult::Found) hits.push_back(s.found());
  EXPECT_EQ(hits, (std::vector<uint32_t>{60000, 120000, 200000}));
  s.p().search.SearchBackward = true;
  hits.clear();
  ASSERT_EQ(SearchFrom(s.p(), 0, 0), SearchResult::Found);
  hits.push_back(s.found());
  while (NextSearch(s.p(), false) == SearchResult::Found) hits.push_back(s.found());
  EXPECT_EQ(hits, (std::vector<uint32_t>{200000, 120000, 60000}));
}

TEST(SearchScan, EscTypedAheadStopsBetweenWindowsOnly) {
  // One window: the scan never looks at the keyboard.
  {
    Scan s(Filler(40000));
    s.SetPattern("zz", true);
    s.console.TypeAhead(KeyEsc);
    EXPECT_EQ(ScanForward(s.p(), 0), SearchResult::NoHit);
    EXPECT_EQ(s.console.pendingKeys(), 1u);
  }
  // Several windows: other typed-ahead keys are dropped, Esc stops the scan.
  for (bool backward : {false, true}) {
    Scan s(Filler(400000));
    s.SetPattern("zz", true);
    s.console.TypeAhead('q');
    s.console.TypeAhead(KeyEsc);
    s.console.TypeAhead('r');
    SearchResult code = backward ? ScanBackward(s.p(), 399999) : ScanForward(s.p(), 0);
    EXPECT_EQ(code, SearchResult::Aborted);
    EXPECT_EQ(s.console.pendingKeys(), 1u);  // 'r' is still waiting
  }
}

TEST(SearchScan, NextSearchStartsBesideTheLastHit) {
  Scan s(std::string("AAxAA"));
  s.SetPattern("A", true);
  s.p().search.FoundOffset = 0;  // as after Ctrl-Home
  ASSERT_EQ(NextSearch(s.p(), false), SearchResult::Found);
  EXPECT_EQ(s.found(), 1u);  // the hit at 0 is skipped
  s.p().search.SearchBackward = true;
  ASSERT_EQ(NextSearch(s.p(), false), SearchResult::Found);
  EXPECT_EQ(s.found(), 0u);
  EXPECT_EQ(NextSearch(s.p(), false), SearchResult::NoHit);  // nothing before offset 0
  // Block mode with the last hit outside the block: -4.
  s.SetBlock(3, 4);
  s.p().search.FoundOffset = 1;
  EXPECT_EQ(NextSearch(s.p(), false), SearchResult::OutsideBlock);
  // An empty pattern asks the view for the input (F7 pushed back).
  s.p().search.patternLength = 0;
  EXPECT_EQ(NextSearch(s.p(), false), SearchResult::NothingDone);
  ASSERT_EQ(s.p().keyStack.count, 1);
  EXPECT_EQ(s.p().keyStack.codes[0], KeyF(7));
}

// The scanners over files of one to six windows, every hit walked from one
// end to the other, in and out of block mode, against a plain search: hits
// and candidates on both sides of the window borders wherever the walk moves
// the windows. (The kernel's own test runs patterns and bytes at length on
// every vector level.)
TEST(SearchScan, AgreesWithAPlainSearchOverGeneratedFiles) {
  Scenario s;
  s.Open(s.dir.Write("empty.bin", std::string()));
  Program& p = s.p();
  Generator g{7};
  const uint32_t sizes[] = {1, 20, 49151, 49152, 49153, 98311, 262144 + 77};
  int checkedHits = 0;
  for (uint32_t size : sizes) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<uint8_t> file(size);
      for (uint8_t& b : file) {
        switch (kind) {
          case 0: b = static_cast<uint8_t>(g.Next()); break;                 // random bytes
          case 1: b = "aAbB"[g.Below(4)]; break;                                // few letters
          default: b = static_cast<uint8_t>("ab\xA0\x80"[(&b - file.data()) % 4]); break;  // periodic
        }
      }
      std::string name = "f" + std::to_string(size) + "_" + std::to_string(kind);
      OpenFile(p, s.dir.Write(name, file), false);
      for (int t = 0; t < 4; ++t) {
        size_t n = 1 + g.Below(20);
        std::string pattern;
        if (t % 2 == 0 && n <= size) {  // taken from the file: at least one hit
          uint32_t at = g.Below(static_cast<uint32_t>(size - n + 1));
          pattern.assign(file.begin() + at, file.begin() + at + static_cast<long>(n));
        } else {
          for (size_t i = 0; i < n; ++i)
            pattern.push_back(kind == 0 ? static_cast<char>(g.Next()) : "aAbB"[g.Below(4)]);
        }
        for (int mode = 0; mode < 4; ++mode) {
          bool exact = mode & 1, block = mode & 2;
          SearchState& st = p.search;
          std::memcpy(st.SearchPattern, pattern.data(), n);
          st.patternLength = static_cast<uint16_t>(n);
          st.HexInputRow = exact;
          RebuildFoldedPattern(st);
          uint32_t first = 0;
          uint64_t limit = size;
          st.SearchInBlock = block;
          if (block) {
            first = g.Below(size);
            uint32_t last = first + g.Below(size - first);
            p.block.state = BlockState::Marked;
            p.pos.blockTop = first;
            p.pos.blockBottom = last;
            limit = uint64_t{last} + 1;
          }
          std::vector<uint32_t> want = ReferenceHits(file, pattern, exact, first, limit);

          std::vector<uint32_t> forward;
          for (SearchResult code = ScanForward(p, first); code == SearchResult::Found; code = NextSearch(p, false))
            forward.push_back(st.FoundOffset);
          ASSERT_EQ(forward, want) << name << " n=" << n << " mode=" << mode << " forward";

          std::vector<uint32_t> backward;
          uint32_t from = static_cast<uint32_t>(limit - 1);
          st.SearchBackward = true;
          for (SearchResult code = ScanBackward(p, from); code == SearchResult::Found; code = NextSearch(p, false))
            backward.push_back(st.FoundOffset);
          st.SearchBackward = false;
          std::reverse(backward.begin(), backward.end());
          ASSERT_EQ(backward, want) << name << " n=" << n << " mode=" << mode << " backward";
          checkedHits += static_cast<int>(want.size());
        }
      }
    }
  }
  EXPECT_GT(checkedHits, 1000);
}

}  // namespace zarn::test

namespace zarn::test {

// Rare hits far apart: the forward scan jumps over bytes that cannot end a hit.
// The pattern's last letter comes in both cases (folded: two bytes to look
// for), hits straddle window borders and sit at the very end.
TEST(SearchScan, RareHitsAcrossManyWindows) {
  Scenario s;
  const std::string pattern = "NeedlE";
  std::vector<uint8_t> file(5 * 49152 + 100, 0);
  const uint32_t places[] = {3, 49152 - 3, 49152 * 2 - 6, 49152 * 2 + 1, 49152 * 4 - 1,
                             static_cast<uint32_t>(file.size() - pattern.size())};
  for (size_t i = 0; i < std::size(places); ++i) {
    std::string text = pattern;
    if (i % 2) text = "nEEDLe";  // the other case of every letter
    std::memcpy(file.data() + places[i], text.data(), text.size());
  }
  file[49152 * 3 + 10] = 'e';  // a lone end byte of either case is no hit
  file[49152 * 3 + 20] = 'E';
  s.Open(s.dir.Write("rare.bin", file));
  Program& p = s.p();
  for (bool exact : {false, true}) {
    SearchState& st = p.search;
    std::memcpy(st.SearchPattern, pattern.data(), pattern.size());
    st.patternLength = static_cast<uint16_t>(pattern.size());
    st.HexInputRow = exact;
    RebuildFoldedPattern(st);
    std::vector<uint32_t> want = ReferenceHits(file, pattern, exact, 0, file.size());
    std::vector<uint32_t> got;
    for (SearchResult code = ScanForward(p, 0); code == SearchResult::Found; code = NextSearch(p, false)) got.push_back(st.FoundOffset);
    EXPECT_EQ(got, want) << (exact ? "exact" : "folded");
    EXPECT_EQ(want.size(), exact ? 3u : 6u);
  }
}

}  // namespace zarn::test

namespace zarn::test {

namespace {

// All hits from one end of [first, limit) to the other, in file order.
std::vector<uint32_t> WalkHits(Program& p, uint32_t first, uint64_t limit, bool backward) {
  std::vector<uint32_t> hits;
  SearchState& st = p.search;
  st.SearchBackward = backward;
  SearchResult code = backward ? ScanBackward(p, static_cast<uint32_t>(limit - 1)) : ScanForward(p, first);
  for (; code == SearchResult::Found; code = NextSearch(p, false)) hits.push_back(st.FoundOffset);
  st.SearchBackward = false;
  if (backward) std::reverse(hits.begin(), hits.end());
  return hits;
}

}  // namespace

// Hits planted at every alignment (the scan compares many candidates at once
// and the remainder of a window one by one), on both sides of window borders,
// in mixed letter case; patterns whose letters fold in two forms (Latin, and
// Cyrillic 0xE0/0x90, which differ in more than one bit), one-byte patterns,
// patterns of one repeated byte, common bytes and 20 bytes.
TEST(SearchScan, PlantedHitsAtEveryAlignmentAgreeWithAPlainSearch) {
  Scenario s;
  s.Open(s.dir.Write("empty.bin", std::string()));
  Program& p = s.p();
  Generator g{11};
  const std::string patterns[] = {
      "q", "%", "\xE0", "\x90", "\xE0\xA0\xAF", "aaaa", "Zq7%", "ZARN-ABSENT-PATTERN!",
      std::string("\x00\x00\xFF", 3), "Hx"};
  const uint32_t size = 3 * 49152 + 123;
  int fileNo = 0;
  for (const std::string& pattern : patterns) {
    const uint32_t n = static_cast<uint32_t>(pattern.size());
    std::vector<uint8_t> file(size);
    for (uint8_t& b : file) b = static_cast<uint8_t>(g.Next());
    std::vector<uint32_t> places;
    for (uint32_t i = 0; i < 140; ++i) places.push_back(i * 67 + i % 5);  // every place modulo 64
    for (uint32_t border : {49152u, 2 * 49152u, size - 49152, size - 2 * 49152}) {
      for (uint32_t d = 0; d < n + 3; ++d) places.push_back(border - n - 1 + d);
    }
    for (uint32_t at : places) {
      const std::string text = CaseVariant(pattern, g);
      std::memcpy(file.data() + at, text.data(), n);
    }
    std::memcpy(file.data() + size - n, pattern.data(), n);  // the pattern as typed, at the very end
    OpenFile(p, s.dir.Write("planted" + std::to_string(fileNo++), file), false);
    for (bool exact : {false, true}) {
      SearchState& st = p.search;
      std::memset(st.SearchPattern, 0, sizeof st.SearchPattern);
      std::memcpy(st.SearchPattern, pattern.data(), n);
      st.patternLength = static_cast<uint16_t>(n);
      st.HexInputRow = exact;
      RebuildFoldedPattern(st);
      st.SearchInBlock = 0;
      const std::vector<uint32_t> want = ReferenceHits(file, pattern, exact, 0, size);
      EXPECT_GE(want.size(), exact ? 1u : places.size() / 2) << pattern;
      EXPECT_EQ(WalkHits(p, 0, size, false), want) << pattern << (exact ? " exact" : " folded");
      EXPECT_EQ(WalkHits(p, 0, size, true), want) << pattern << (exact ? " exact" : " folded") << " backward";
    }
  }
}

}  // namespace zarn::test
