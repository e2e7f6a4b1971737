#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/replace.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

bool ScreenShows(const VirtualConsole& c, const std::string& text) {
  return c.ScreenText().find(text) != std::string::npos;
}

// Starts a replace in the Hex view: Enter switches to it, Ctrl-F3 opens the
// input; both strings are typed in the hex row (exact bytes).
void StartHexReplace(Scenario& s, const std::string& searchHex, const std::string& replaceHex) {
  s.console.Keys({KeyEnter, KeyCtrlF(3)});
  s.console.Type(searchHex);
  s.console.Key(KeyEnter);
  s.console.Type(replaceHex);
  s.console.Key(KeyEnter);
}

// Expects the question box, then answers it.
void Answer(Scenario& s, KeyCode key) {
  s.console.Then([&s] { EXPECT_TRUE(ScreenShows(s.console, "(Y)es, (N)o, (A)ll ?")); });
  s.console.Key(key);
}

// Expects a message box with `text`, then closes it.
void Expect(Scenario& s, const std::string& text) {
  s.console.Then([&s, text] { EXPECT_TRUE(ScreenShows(s.console, text)) << text; });
  s.console.Key(' ');
}

}  // namespace

TEST(Replace, YesNoAllReplaceOnlyTheChosenHitsAndCount) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("ABC.ABC.ABC.ABC."));
  StartHexReplace(s, "414243", "58");
  s.console.Then([&] {
    // The hit is shown by the view and stays visible beside the question.
    EXPECT_EQ(s.p().pos.current, 0u);
    EXPECT_EQ(s.console.AttrAt(1, 13), s.p().screen.colours[Colour::highlight]);
    EXPECT_TRUE(ScreenShows(s.console, " Replace "));
  });
  Answer(s, 'y');  // lower case counts as Y
  Answer(s, 'N');
  Answer(s, 'A');  // this hit and every later one, without asking
  Expect(s, "Total replaces: 3");
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 12u);  // the view moved to the last hit
    EXPECT_EQ(s.p().file.access, FileAccess::Updated);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "XBC.ABC.XBC.XBC.");  // only the first byte of each hit
}

TEST(Replace, EscInTheQuestionStopsWithTheCountSoFar) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("..AB..AB..AB.."));
  StartHexReplace(s, "4142", "5859");
  Answer(s, 'Y');
  Answer(s, KeyEsc);
  Expect(s, "Total replaces: 1");
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 6u); });  // the hit where it stopped
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "..XY..AB..AB..");
}

TEST(Replace, EscTypedBeforeAReplacementAbortsWithTheCountSoFar) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("AB........AB..AB"));
  StartHexReplace(s, "4142", "5859");
  Answer(s, 'Y');
  Answer(s, 'Y');
  s.console.TypeAhead(KeyEsc);  // waiting when the second replacement is about to be stored
  Expect(s, "Aborted by user");
  Expect(s, "Total replaces: 1");
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 10u); });
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "XY........AB..AB");
}

TEST(Replace, NoEverywhereEndsWithTargetNotFoundAndTheViewWhereItWas) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("..AB..AB.."));
  s.console.Keys({KeyEnter, KeyRight});
  std::string before;
  s.console.Then([&] { before = s.console.ScreenText(); });
  s.console.Key(KeyCtrlF(3));
  s.console.Type("4142");
  s.console.Key(KeyEnter);
  s.console.Type("58");
  s.console.Key(KeyEnter);
  Answer(s, 'N');
  Answer(s, 'n');
  Expect(s, "Target not found");
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 1u);
    EXPECT_EQ(s.console.ScreenText(), before);
    EXPECT_EQ(s.p().file.access, FileAccess::ReadOnly);  // nothing was stored
  });
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "..AB..AB..");
}

TEST(Replace, ReplacementLongerThanTheHitOverwritesTheBytesAfterIt) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("ABC...ABC..."));
  StartHexReplace(s, "414243", "58595A5B5C");
  Answer(s, 'A');
  Expect(s, "Total replaces: 2");
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "XYZ[\\.XYZ[\\.");
}

TEST(Replace, AReplacementHoldingThePatternWalksToTheEndWithoutGrowingTheFile) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("Axxxxxxx"));
  StartHexReplace(s, "41", "4141");
  Answer(s, 'A');
  Expect(s, "Total replaces: 8");
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "AAAAAAAA");
}

TEST(Replace, BytesPastTheEndOfTheFileAreNotWritten) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("xxAB"));
  StartHexReplace(s, "4142", "58595A5B");
  Answer(s, 'Y');
  Expect(s, "Total replaces: 1");
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "xxXY");
}

TEST(Replace, AllOverAFileOfManyWindowsReachesTheFile) {
  Scenario s;
  std::vector<uint8_t> bytes(300000, '.');
  std::vector<uint32_t> hits;
  for (uint32_t at = 3; at + 2 <= bytes.size(); at += 7919) {
    bytes[at] = 'Q';
    bytes[at + 1] = 'Z';
    hits.push_back(at);
  }
  bytes[bytes.size() - 1] = 'Q';  // a hit cut by the end of the file is no hit
  std::string f = s.dir.Write("big.bin", bytes);
  StartHexReplace(s, "515A", "2B2D");
  Answer(s, 'A');
  Expect(s, "Total replaces: " + std::to_string(hits.size()));
  s.console.Key(KeyF(10));
  s.Run({f});
  std::vector<uint8_t> want = bytes;
  for (uint32_t at : hits) {
    want[at] = '+';
    want[at + 1] = '-';
  }
  EXPECT_TRUE(ReadFileBytes(f) == std::string(want.begin(), want.end()));
}

TEST(Replace, BackwardInTheTextViewFromTheScreenEnd) {
  Scenario s;
  std::string f = s.dir.Write("t.txt", std::string("one two\r\nTWO three\r\n"));
  s.console.Key(KeyCtrlF(3));
  s.console.Key(KeyF(2));  // backward
  s.console.Type("two");
  s.console.Key(KeyEnter);
  s.console.Type("2wo");
  s.console.Key(KeyEnter);
  Answer(s, 'Y');  // TWO at 9 first (found folded)
  Answer(s, 'Y');  // then two at 4
  Expect(s, "Total replaces: 2");
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "one 2wo\r\n2wo three\r\n");
}

// Esc in the replacement cancels the whole dialog: the search string just
// accepted, the replacement and the direction are those of before.
TEST(Replace, EscInTheReplacementKeepsBothOldStrings) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("ABC.ABC."));
  StartHexReplace(s, "414243", "58");
  Answer(s, 'Y');
  Answer(s, KeyEsc);
  Expect(s, "Total replaces: 1");
  s.console.Key(KeyCtrlF(3));
  s.console.Type("2E");
  s.console.Keys({KeyEnter, KeyF(2), '5', '9', KeyEsc});
  s.console.Then([&] {
    const SearchState& st = s.p().search;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.SearchPattern), st.patternLength), "ABC");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.ReplacePattern), st.replaceLength), "X");
    EXPECT_FALSE(st.SearchBackward);
    EXPECT_EQ(st.FoldedPattern[0], 'A');
  });
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "XBC.ABC.");
}

TEST(Replace, CancelledInputAndBlockModeWithoutABlock) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("xxAB"));
  // Esc in the search string, then an empty replacement: nothing happens.
  s.console.Keys({KeyEnter, KeyCtrlF(3), KeyEsc});
  s.console.Key(KeyCtrlF(3));
  s.console.Type("4142");
  s.console.Keys({KeyEnter, KeyPgUp, KeyEnter});
  s.console.Then([&] {
    EXPECT_EQ(s.p().search.FoundPending, SearchResult::NothingDone);
    EXPECT_EQ(s.console.beeps(), 0);
  });
  // Block mode (F4) without a marked block.
  s.console.Keys({KeyCtrlF(3), KeyF(4), KeyEnter});
  s.console.Type("58");
  s.console.Key(KeyEnter);
  Expect(s, "Block not marked");
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "xxAB");
}

TEST(Replace, AFailedWriteIsReportedAndNotCounted) {
  Scenario s;
  std::string f = s.dir.Write("r.bin", std::string("..AB..AB.."));
  StartHexReplace(s, "4142", "5859");
  Answer(s, 'Y');
  // The file was opened for writing by the first replacement; from now on
  // every write through its handle fails.
  s.console.Then([&] {
    ASSERT_EQ(s.p().file.access, FileAccess::OpenForWrite);
    int fd = ::open(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::dup2(fd, s.p().file.handle), 0);
    ::close(fd);
  });
  Answer(s, KeyEsc);
  Expect(s, "Write error");
  Expect(s, "Total replaces: 0");
  s.console.Then([&] { EXPECT_EQ(s.p().file.access, FileAccess::OpenForWrite); });
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "..AB..AB..");
}

TEST(Replace, AFailedWriteTakesOnlyTheLostReplacementsOffTheCount) {
  Scenario s;
  std::vector<uint8_t> bytes(100000, '.');
  std::vector<uint32_t> hits;
  for (uint32_t at = 3; at + 2 <= bytes.size(); at += 7919) {
    bytes[at] = 'Q';
    bytes[at + 1] = 'Z';
    hits.push_back(at);
  }
  std::string f = s.dir.Write("big.bin", bytes);
  StartHexReplace(s, "515A", "2B2D");
  // Six hits in the first window; showing the seventh moves the window, which
  // writes those six to the file.
  for (int i = 0; i < 6; ++i) Answer(s, 'Y');
  s.console.Then([&] {
    int fd = ::open(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::dup2(fd, s.p().file.handle), 0);
    ::close(fd);
  });
  Answer(s, 'Y');  // stored in the window, never written
  Answer(s, KeyEsc);
  Expect(s, "Write error");
  Expect(s, "Total replaces: 6");
  s.console.Key(KeyF(10));
  s.Run({f});
  std::vector<uint8_t> want = bytes;
  for (int i = 0; i < 6; ++i) {
    want[hits[i]] = '+';
    want[hits[i] + 1] = '-';
  }
  EXPECT_TRUE(ReadFileBytes(f) == std::string(want.begin(), want.end()));
}

TEST(Replace, QuestionBoxStaysOffTheHitRow) {
  for (int rows : {21, 25, 50, 76}) {
    Scenario s(rows, 80);
    s.Open(s.dir.Write("f.bin", std::string("x")));
    int t = s.p().screen.TopForHeight(1);
    for (int r = 1; r <= s.p().screen.geo.viewRows; ++r) {
      int offset = QuestionOffset(s.p(), r);
      // The box with its margins and shadow covers rows t - 2 to t + 3.
      int first = t - 2 + offset, last = t + 3 + offset;
      EXPECT_TRUE(r < first || r > last) << rows << " rows, hit row " << r;
      EXPECT_GE(first, 0);
      EXPECT_LT(last, rows);
      if (r < t - 2 || r > t + 3) {
        EXPECT_EQ(offset, 0);
      }
    }
  }
  // 25 rows: t = 12, the box covers 10..15; it moves the shorter way.
  Scenario s;
  s.Open(s.dir.Write("f.bin", std::string("x")));
  EXPECT_EQ(QuestionOffset(s.p(), 10), 1);
  EXPECT_EQ(QuestionOffset(s.p(), 12), 3);
  EXPECT_EQ(QuestionOffset(s.p(), 13), -3);
  EXPECT_EQ(QuestionOffset(s.p(), 15), -1);
}

// A request to end the program (SIGTERM, SIGHUP) in the middle of a replace
// run: the replacements confirmed so far reach the file on the way out; when
// another file was renamed over the name meanwhile, nothing is written and
// that is printed.
TEST(Replace, EndingTheProgramWritesTheConfirmedReplacements) {
  {
    Scenario s;
    std::string f = s.dir.Write("r.bin", std::string("..AB..AB..AB.."));
    StartHexReplace(s, "4142", "5859");
    Answer(s, 'Y');
    Answer(s, 'Y');
    s.console.Terminate();
    EXPECT_EQ(s.Run({f}), "");
    EXPECT_EQ(ReadFileBytes(f), "..XY..XY..AB..");
  }
  {
    Scenario s;
    std::string f = s.dir.Write("r.bin", std::string("..AB..AB.."));
    StartHexReplace(s, "4142", "5859");
    Answer(s, 'Y');
    s.console.Then([&] {
      s.dir.Write("new.bin", std::string("..AB..AB.."));
      ASSERT_EQ(::rename(s.dir.File("new.bin").c_str(), f.c_str()), 0);
    });
    s.console.Terminate();
    EXPECT_EQ(s.Run({f}), "File replaced by another program\n");
    EXPECT_EQ(ReadFileBytes(f), "..AB..AB..");
  }
}

}  // namespace zarn::test
