// The file changing under the viewer: another process cuts it short or
// makes it longer while it is open. ReRead (Ctrl-F4), paging, search and
// editing go on without a crash, with the offsets inside the file, and no
// stale byte of the old contents is written back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "faults/fault_support.h"
#include "file/opened_file.h"
#include "platform/file_io.h"

namespace zarn::test {

namespace {

// Text lines, so that all three views have something to show.
std::string Lines(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "line %06zu of the changing file\r\n", i);
    s += line;
  }
  s.resize(n);
  return s;
}

const char* ViewName(int view) { return view == 1 ? "Text" : view == 2 ? "Hex" : "Code"; }

struct ChangingFile : Scenario {
  std::string file;
  std::string original;
  std::vector<std::string> problems;  // what a check found, with where

  ChangingFile(size_t size, int view) : original(Lines(size)) {
    file = dir.Write("f.txt", original);
    for (int v = 1; v < view; ++v) console.Key(KeyEnter);
  }

  // The offsets the views rely on, checked at this point of the script.
  void Check(const std::string& where) {
    console.Then([this, where] {
      const Program& pr = p();
      const uint64_t real = fileio::Stat(file).size;
      char text[200];
      std::snprintf(text, sizeof text, "%s: current %u, screenTop %u, length %u, file %llu", where.c_str(),
                    pr.pos.current, pr.pos.screenTop, pr.file.length, static_cast<unsigned long long>(real));
      if (pr.pos.current > pr.file.length || pr.pos.screenTop > pr.file.length) problems.push_back(text);
    });
  }
  void Resize(size_t size) {
    console.Then([this, size] {
      if (size <= original.size()) {
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
      } else {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        std::string more = Lines(size).substr(original.size());
        out.write(more.data(), static_cast<std::streamsize>(more.size()));
      }
    });
  }
};

}  // namespace

// Cut short from 200000 to 1000 bytes while the view shows the end; ReRead
// brings the view back inside the file, and every key after it keeps it there.
TEST(ChangingFile, TruncatedThenReRead) {
  for (int view : {1, 2, 3}) {
    ChangingFile s(200000, view);
    s.console.Key(KeyCtrlEnd);
    s.Resize(1000);
    s.console.Keys({KeyCtrlF(4), KeyEsc});  // Esc closes "File changed by another program"
    s.Check(std::string(ViewName(view)) + " after ReRead");
    uint32_t lengthAfterReRead = 0;
    s.console.Then([&] { lengthAfterReRead = s.p().file.length; });
    for (KeyCode key : {KeyPgUp, KeyPgDn, KeyUp, KeyDown, KeyHome, KeyEnd, KeyCtrlHome, KeyCtrlEnd, KeyEnter,
                        KeyPgUp, KeyEnter, KeyCtrlEnd, KeyEnter, KeyCtrlEnd}) {
      s.console.Key(key);
      s.Check(std::string(ViewName(view)) + " after key " + std::to_string(key));
    }
    s.console.Key(KeyF(10));
    s.Run({s.file});
    EXPECT_EQ(lengthAfterReRead, 1000u) << ViewName(view);
    for (const std::string& problem : s.problems) ADD_FAILURE() << problem;
    EXPECT_TRUE(ReadFileBytes(s.file) == s.original.substr(0, 1000));
  }
}

// Cut short without ReRead: paging in each view moves the window, which
// finds the new length; the offsets stay inside the file.
TEST(ChangingFile, TruncatedThenPaging) {
  for (int view : {1, 2, 3}) {
    ChangingFile s(200000, view);
    s.console.Keys({KeyCtrlEnd, KeyPgUp});
    s.Resize(1000);
    for (KeyCode key : {KeyPgUp, KeyPgUp, KeyPgDn, KeyUp, KeyDown, KeyCtrlEnd, KeyPgUp}) {
      s.console.Key(key);
      s.Check(std::string(ViewName(view)) + " after key " + std::to_string(key));
    }
    s.console.Key(KeyF(10));
    s.Run({s.file});
    for (const std::string& problem : s.problems) ADD_FAILURE() << problem;
    EXPECT_TRUE(ReadFileBytes(s.file) == s.original.substr(0, 1000));
  }
}

// Cut short without ReRead, then an edit in the Hex view at the old end.
// The editor starts from the file as it is now (the view's offsets were past
// the new end, so it starts at 0): nothing of the old contents comes back and
// the file does not grow.
TEST(ChangingFile, TruncatedThenEdit) {
  ChangingFile s(200000, 2);
  s.console.Keys({KeyCtrlEnd, KeyPgUp});
  s.Resize(1000);
  s.console.Keys({KeyF(3), KeyTab, 'X', 'Y', KeyF(9)});
  s.Check("Hex edit");
  s.console.Key(KeyF(10));
  s.Run({s.file});
  for (const std::string& problem : s.problems) ADD_FAILURE() << problem;
  const std::string now = ReadFileBytes(s.file);
  EXPECT_EQ(now.size(), 1000u);
  EXPECT_TRUE(now == "XY" + s.original.substr(2, 998));
}

// Cut short, ReRead, then search for text that was only past the cut:
// "Target not found", and the view stays where it was.
TEST(ChangingFile, TruncatedReReadThenSearch) {
  for (int view : {1, 2, 3}) {
    ChangingFile s(200000, view);
    s.console.Key(KeyCtrlEnd);
    s.Resize(1000);
    s.console.Keys({KeyCtrlF(4), KeyEsc, KeyCtrlHome});
    s.console.Then([&] { s.p().search.HexInputRow = false; });  // the ASCII row in every view
    s.console.Key(KeyF(7));
    s.console.Type("line 0059");
    s.console.Key(KeyEnter);
    bool notFound = false;
    s.console.Then([&] { notFound = s.console.ScreenText().find("Target not found") != std::string::npos; });
    s.console.Key(KeyEsc);
    s.Check(std::string(ViewName(view)) + " search");
    s.console.Key(KeyF(10));
    s.Run({s.file});
    EXPECT_TRUE(notFound) << ViewName(view);
    for (const std::string& problem : s.problems) ADD_FAILURE() << problem;
  }
}

// Made longer: ReRead says so and finds the new end, and Ctrl-End goes there.
TEST(ChangingFile, ExtendedThenReRead) {
  for (int view : {1, 2, 3}) {
    ChangingFile s(1000, view);
    s.Resize(150000);
    s.console.Key(KeyCtrlF(4));
    bool said = false;
    s.console.Then([&] { said = s.console.ScreenText().find("File changed by another program") != std::string::npos; });
    s.console.Keys({KeyEsc, KeyCtrlEnd});
    uint32_t length = 0, current = 0;
    s.console.Then([&] {
      length = s.p().file.length;
      current = s.p().pos.current;
    });
    s.console.Keys({KeyPgUp, KeyCtrlHome, KeyF(10)});
    s.Run({s.file});
    EXPECT_TRUE(said) << ViewName(view);
    EXPECT_EQ(length, 150000u) << ViewName(view);
    EXPECT_GE(current, 149000u) << ViewName(view);
  }
}

}  // namespace zarn::test
