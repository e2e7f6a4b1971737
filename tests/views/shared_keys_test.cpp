/*
 * Checks the keys that all views handle alike and the events sent when a file is opened, adopted
 * or restored. The listener test follows one program through the three steps and sees which state
 * survives each: adopting keeps search and reference state but reads the header again, while
 * restoring resets both.
 */
#include <gtest/gtest.h>
#include <fcntl.h>

#include <string>
#include <vector>

#include "file/opened_file.h"
#include "file/write_guard.h"
#include "support/harness.h"
#include "views/shared_keys.h"

namespace zarn::test {

namespace {

// Shared by the listener and the test body, so the test clears it before opening its file.
std::vector<FileEvent> heard;
void Record(Program&, FileEvent event) { heard.push_back(event); }

// A file whose DOS header says 2 paragraphs.
std::string HeaderBytes() {
  std::string b(64, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  b[8] = 2;
  return b;
}

}  // namespace

TEST(SharedViewKeys, EnterCyclesTheViewsEscAndF10QuitOwnKeysStayWithTheView) {
  struct Case {
    uint8_t mode;
    int next;
  };
  // Each mode gets a new Scenario, since Esc leaves the leaving flag set.
  for (Case c : {Case{ModeText, ModeHex}, Case{ModeHex, ModeCode}, Case{ModeCode, ModeText}}) {
    Scenario s;
    s.Open(s.dir.Write("f.bin", Pattern(64)));
    SharedKeyResult r = HandleSharedViewKey(s.p(), KeyEnter, c.mode);
    EXPECT_EQ(r.outcome, SharedKey::Leave);
    EXPECT_EQ(r.leaveFor, c.next);

    // F10 is tried before Esc because both return ModeQuit and only Esc sets file.leaving; the
    // other way round the flag would already be true.
    r = HandleSharedViewKey(s.p(), KeyF(10), c.mode);
    EXPECT_EQ(r.outcome, SharedKey::Leave);
    EXPECT_EQ(r.leaveFor, ModeQuit);
    EXPECT_FALSE(s.p().file.leaving);
    r = HandleSharedViewKey(s.p(), KeyEsc, c.mode);
    EXPECT_EQ(r.outcome, SharedKey::Leave);
    EXPECT_EQ(r.leaveFor, ModeQuit);
    EXPECT_TRUE(s.p().file.leaving);

    for (KeyCode own : {KeyF(2), KeyF(7), KeyCtrlF(3), KeyDown, KeyCode{'a'}})
      EXPECT_EQ(HandleSharedViewKey(s.p(), own, c.mode).outcome, SharedKey::NotShared) << own;
  }
}

TEST(FileListeners, OpeningStartsPerFileStateAfreshTakingOverKeepsIt) {
  Scenario s;
  s.p().hooks.fileListeners.push_back(Record);
  heard.clear();
  const std::string name = s.dir.Write("f.exe", HeaderBytes());
  s.Open(name);
  // Comparing the whole list also shows that opening sends exactly one event.
  EXPECT_EQ(heard, std::vector<FileEvent>{FileEvent::Opened});
  EXPECT_EQ(s.p().headerParagraphs, 2);

  // A pending hit and a Refer target belong to the file they were found in.
  s.p().search.FoundPending = SearchResult::Found;
  s.p().code.ReferenceTarget = 0x10;
  // A wrong value on purpose: finding 2 again below proves the header was read anew.
  s.p().headerParagraphs = 7;
  int fd = ::open(name.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  AdoptFileUnderName(s.p(), fd);
  EXPECT_EQ(heard.back(), FileEvent::Adopted);
  EXPECT_EQ(s.p().headerParagraphs, 2);  // the header is read again
  EXPECT_EQ(s.p().search.FoundPending, SearchResult::Found);
  EXPECT_EQ(s.p().code.ReferenceTarget, 0x10u);

  // The same name is opened again, yet the pending hit and the reference target go back to their
  // empty values.
  OpenFile(s.p(), name, true);
  EXPECT_EQ(heard.back(), FileEvent::Restored);
  EXPECT_EQ(s.p().search.FoundPending, SearchResult::NoHit);
  EXPECT_EQ(s.p().code.ReferenceTarget, 0xFFFFFFFFu);
}

}  // namespace zarn::test
