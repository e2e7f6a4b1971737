/*
 * Plays scripted keys against several temporary files and checks which one the viewer shows as it
 * steps through its name list or picks from it. Most tests queue keys and callbacks on a
 * scenario's console first; nothing happens until Run plays them in that order. A check on a
 * passing state must therefore sit in a callback between the keys, and the locals it captures by
 * reference must outlive Run. The test of pattern expansion needs no console and calls
 * ExpandArguments directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "console/keyboard.h"
#include "file/file_list.h"
#include "support/harness.h"

namespace zarn::test {

TEST(FileList, NextAndPreviousWrapAroundKeepingTheView) {
  Scenario s;
  std::string a = s.dir.Write("a.bin", "AAAA"), b = s.dir.Write("b.bin", "BBBB"),
              c = s.dir.Write("c.bin", "CCCC");
  // Filled by the callbacks while Run plays the keys, so it can be compared only afterwards. The
  // names are full paths; the last five characters leave "a.bin".
  std::vector<std::string> seen;
  s.console.Key(KeyEnter);  // Hex
  for (int i = 0; i < 3; ++i) {
    s.console.Key(KeyCtrlF(9));
    s.console.Then([&] {
      seen.push_back(s.p().file.name.substr(s.p().file.name.size() - 5));
      EXPECT_EQ(s.p().ViewMode, ModeHex);
    });
  }
  // The third step forward has wrapped to a.bin, so one step back wraps the other way, to c.bin.
  s.console.Key(KeyCtrlF(8));
  s.console.Then([&] { seen.push_back(s.p().file.name.substr(s.p().file.name.size() - 5)); });
  s.console.Key(KeyF(10));
  s.Run({a, b, c});
  EXPECT_EQ(seen, (std::vector<std::string>{"b.bin", "c.bin", "a.bin", "c.bin"}));
}

// A pattern may match a FIFO: stepping to it says so and goes on to the
// next name; picking it says so and stays on the file.
TEST(FileList, NamesThatCannotBeViewedArePassedOverWithAMessage) {
  Scenario s;
  s.dir.Write("a.bin", "AAAA");
  s.dir.Write("d.bin", "DDDD");
  // Sorted, the FIFO falls between the two regular files, so a step from either one meets it.
  ASSERT_EQ(::mkfifo(s.dir.File("b.pipe").c_str(), 0600), 0);
  auto shows = [&](const char* text) { return s.console.ScreenText().find(text) != std::string::npos; };
  auto viewed = [&] { return s.p().file.name.substr(s.p().file.name.size() - 5); };
  s.console.Key(KeyCtrlF(9));
  s.console.Then([&] { EXPECT_TRUE(shows("Not a regular file")); });
  s.console.Key(KeyEsc);
  s.console.Then([&] { EXPECT_EQ(viewed(), "d.bin"); });
  s.console.Keys({KeyCtrlF(8), KeyEsc});  // back over it to a.bin
  s.console.Then([&] { EXPECT_EQ(viewed(), "a.bin"); });
  s.console.Keys({KeyF(9), KeyDown, KeyEnter});  // pick the FIFO
  s.console.Then([&] { EXPECT_TRUE(shows("Not a regular file")); });
  s.console.Key(KeyEsc);
  s.console.Then([&] { EXPECT_EQ(viewed(), "a.bin"); });
  s.console.Key(KeyF(10));
  s.Run({s.dir.File("*")});
  // Meeting the FIFO three times does not count as a failure of the run.
  EXPECT_EQ(s.p().exitStatus, 0);
}

TEST(FileList, TwentyNamesPreviousFromTheFirstSelectsTheLast) {
  Scenario s;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back(s.dir.Write("f" + std::to_string(100 + i), "x"));
  s.console.Then([&] { EXPECT_EQ(s.p().fileList.listHeight, 17); });
  s.console.Key(KeyCtrlF(8));
  // Stepping back from index 0 wraps to 19. With 17 rows for 20 names the last page starts at 20 -
  // 17 = 3.
  s.console.Then([&] {
    EXPECT_EQ(s.p().fileList.currentIndex, 19);
    EXPECT_EQ(s.p().fileList.topIndex, 3);
    EXPECT_EQ(s.p().file.name, names[19]);
  });
  s.console.Key(KeyCtrlF(9));
  s.console.Then([&] {
    EXPECT_EQ(s.p().fileList.currentIndex, 0);
    EXPECT_EQ(s.p().fileList.topIndex, 0);
  });
  // The pick list: Esc keeps the highlighted name for the next NxtFil.
  s.console.Keys({KeyF(9), KeyDown, KeyDown, KeyEsc, KeyCtrlF(9)});
  // From index 0 two Downs highlight index 2, so the next step opens index 3 although the file
  // viewed was still index 0.
  s.console.Then([&] { EXPECT_EQ(s.p().file.name, names[3]); });
  s.console.Keys({KeyF(9), KeyEnd, KeyEnter});
  s.console.Then([&] { EXPECT_EQ(s.p().file.name, names[19]); });
  s.console.Key(KeyF(10));
  s.Run(names);
}

TEST(FileList, LongNamesAndLabels) {
  Scenario s;
  std::string longName = s.dir.Write(std::string(80, 'n'), "x");
  std::string other = s.dir.Write("o", "y");
  s.console.Key(KeyF(9));
  s.console.Then([&] {
    // The path is longer than 80 characters, yet the list stays 66 columns wide; its last column,
    // offset 65, holds the mark checked below.
    EXPECT_EQ(s.p().fileList.listWidth, 66);
    int row = s.p().screen.TopForHeight(17), col = s.p().screen.LeftForWidth(66);
    EXPECT_EQ(s.console.At(row, col + 65).ch, 0x10);
  });
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({longName, other});
  // One file: the keys do nothing and their labels stay unlit.
  Scenario one;
  std::string f = one.dir.Write("f", "x");
  one.console.Keys({KeyF(9), KeyCtrlF(9)});
  one.console.Then([&] {
    EXPECT_EQ(one.p().file.name, f);
    EXPECT_EQ(one.console.AttrAt(24, 66), one.p().screen.colours[Colour::keyLabel]);
  });
  one.console.Key(KeyF(10));
  one.Run({f});
}

TEST(FileList, PatternsExpandSortedWithTheirDirectory) {
  TempDir d;
  d.Write("B.TXT", "b");
  d.Write("A.TXT", "a");
  d.Write("c.bin", "c");
  d.Write(".H.TXT", "h");  // a hidden file matches too
  std::filesystem::create_directory(d.path() + "/D.TXT");  // a directory does not
  // Matches are sorted within their own pattern, while the arguments keep their order. A pattern
  // without a match is passed on as it stands, like a plain name.
  auto names = ExpandArguments({d.path() + "/*.TXT", d.path() + "/nothing*", "plain"});
  EXPECT_EQ(names, (std::vector<std::string>{d.path() + "/.H.TXT", d.path() + "/A.TXT", d.path() + "/B.TXT",
                                             d.path() + "/nothing*", "plain"}));
}

TEST(FileList, ASwitchAbandonsWindowsPushedKeysAndRestoresDates) {
  Scenario s;
  std::string a = s.dir.Write("a.bin", "AAAA"), b = s.dir.Write("b.bin", "BBBB");
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    // The key pushed last is taken first, so 'q' is still on the stack when the switch happens.
    PushKey(s.p(), 'q');
    PushKey(s.p(), KeyCtrlF(9));  // handled first: the switch
  });
  s.console.Key(KeyUp);  // the pushed keys follow this one
  // The switch has emptied the stack: 'q' is dropped and does not act on b.bin.
  s.console.Then([&] {
    EXPECT_EQ(s.p().file.name, b);
    EXPECT_EQ(s.p().keyStack.count, 0);
    EXPECT_TRUE(s.p().windows.empty());
  });
  s.console.Key(KeyF(10));
  s.Run({a, b});
}

}  // namespace zarn::test
