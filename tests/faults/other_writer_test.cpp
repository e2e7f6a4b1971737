// Another program writes the viewed file while the user is about to write
// it: it cuts the file short, makes it longer, overwrites bytes in place, or
// saves a new file and renames it over the name. Before every kind of write
// the program notices, tells the user, and writes only the bytes the user
// changed, only where the file still holds what the user saw.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "crypt/crypt_program.h"
#include "faults/fault_support.h"
#include "platform/file_io.h"

namespace zarn::test {

namespace {

constexpr uint32_t FileSize = 0x400;
constexpr uint32_t Target = 0x100;  // where every write of the table lands

// Dots, an executable signature, a block to copy at 0x10 and two hits of the
// replace pattern "QQ" at 0x100 and 0x120.
std::string Base() {
  std::string b(FileSize, '.');
  b.replace(0, 2, "MZ");
  b.replace(0x10, 4, "PPPP");
  b.replace(Target, 2, "QQ");
  b.replace(0x120, 2, "QQ");
  return b;
}

bool Shows(const Scenario& s, const std::string& text) {
  return s.console.ScreenText().find(text) != std::string::npos;
}

void Goto(Scenario& s, uint32_t offset) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", offset);
  s.console.Key(KeyF(5));
  s.console.Type(buf);
  s.console.Key(KeyEnter);
}

void MarkBlock(Scenario& s, uint32_t a, uint32_t b) {
  Goto(s, a);
  s.console.Key('*');
  Goto(s, b);
  s.console.Key('*');
}

// The block dialog up to its offset field.
void BlockDialogName(Scenario& s, KeyCode key, const std::string& name) {
  s.console.Key(key);
  s.console.Key(KeyPgUp);
  s.console.Type(name);
  s.console.Key(KeyEnter);
}

// An old modification time, so that a write in the same clock tick as the
// file's creation still moves it.
void AgeFile(const std::string& path) {
  FileTimes old;
  old.accessSec = old.modifySec = 1000000000;
  ASSERT_TRUE(fileio::SetTimes(path, old));
}

void WriteAt(const std::string& path, uint32_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One kind of write: the keys that lead to it, with `change` run just before
// the key that writes, and what it does to the file's bytes.
struct WriteKind {
  const char* name;
  std::function<void(Scenario&, const std::string& file, const std::function<void()>& change)> keys;
  std::function<void(std::string&)> apply;
  bool startsWriting;  // opens the file for writing at the key that writes (refused once replaced)
};

const WriteKind Kinds[] = {
    {"HexEdit",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       Goto(s, Target);
       s.console.Keys({KeyF(3), KeyTab, 'a', 'b'});
       s.console.Then(change);
       s.console.Key(KeyF(9));
     },
     [](std::string& b) { b.replace(Target, 2, "ab"); }, false},
    {"BitsEdit",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       Goto(s, Target);
       s.console.Keys({KeyF(3), KeyF(4), KeyHome, '1', KeyEnter});  // bit 7 of 'Q'
       s.console.Then(change);
       s.console.Key(KeyF(9));
     },
     [](std::string& b) { b[Target] = static_cast<char>(0xD1); }, false},
    {"Crypt",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       s.console.Then([&s] {
         CryptProgram& cp = s.p().crypt;
         CryptClear(cp);
         ASSERT_EQ(CryptCompileText(cp, 0, "xor al,5"), 1);
         cp.lineCount = 1;
         CryptWriteClosingEntry(cp);
       });
       Goto(s, Target);
       s.console.Keys({KeyF(3), KeyF(7)});
       s.console.Then(change);
       s.console.Key(KeyF(9));
     },
     [](std::string& b) { b[Target] = 'Q' ^ 5; }, false},
    {"CodeEdit",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       s.console.Key(KeyEnter);  // Hex -> Code
       Goto(s, Target);
       s.console.Keys({KeyF(3), '9', '0'});
       s.console.Then(change);
       s.console.Key(KeyF(9));
     },
     [](std::string& b) { b[Target] = static_cast<char>(0x90); }, false},
    {"Trunc",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       Goto(s, Target);
       s.console.Keys({KeyF(3), KeyTab, 'x'});
       s.console.Then(change);
       s.console.Keys({KeyF(10), 'y'});
     },
     [](std::string& b) {
       b[Target] = 'x';
       b.resize(Target + 1);
     },
     false},
    {"Replace",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       s.console.Key(KeyCtrlF(3));
       s.console.Type("5151");
       s.console.Key(KeyEnter);
       s.console.Type("5252");
       s.console.Keys({KeyEnter, 'Y'});  // the hit at 0x100
       s.console.Then(change);
       s.console.Key(KeyEsc);  // stop at the hit at 0x120: the window is written back
     },
     [](std::string& b) { b.replace(Target, 2, "RR"); }, false},
    {"GetBlk",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       const std::string source = s.dir.Write("source.bin", "GGGG");
       MarkBlock(s, 0x10, 0x13);
       Goto(s, Target);
       BlockDialogName(s, KeyCtrlF(2), source);
       s.console.Then(change);
       s.console.Key(KeyEnter);  // offset 0
     },
     [](std::string& b) { b.replace(Target, 4, "GGGG"); }, true},
    {"PutBlk into the viewed file",
     [](Scenario& s, const std::string& file, const std::function<void()>& change) {
       MarkBlock(s, 0x10, 0x13);
       BlockDialogName(s, KeyF(2), file);
       s.console.Then(change);
       s.console.Type("100");
       s.console.Key(KeyEnter);
     },
     [](std::string& b) { b.replace(Target, 4, "PPPP"); }, true},
    {"HeaderEdit",
     [](Scenario& s, const std::string&, const std::function<void()>& change) {
       s.console.Keys({KeyCtrlHome, KeyF(8), KeyF(3), KeyF(2)});  // Pages: 0400h bytes
       s.console.Then(change);
       s.console.Key(KeyF(9));
     },
     [](std::string& b) { b.replace(2, 4, std::string("\x00\x00\x02\x00", 4)); }, false},
};

enum class Writer { Truncate, Extend, Overwrite, RenameOver };
const char* WriterName(Writer w) {
  switch (w) {
    case Writer::Truncate: return "truncate";
    case Writer::Extend: return "extend";
    case Writer::Overwrite: return "same-size overwrite";
    case Writer::RenameOver: return "rename-over";
  }
  return "";
}

// The new file another program renames over the name: the old contents with
// its own mark at 0x108.
std::string NewContents() {
  std::string b = Base();
  b.replace(0x108, 4, "NNNN");
  return b;
}

}  // namespace

// Every kind of write after every kind of change by another program:
// - cut short before the write's place: refused, "File changed by another
//   program", the file stays as the other program left it;
// - made longer, or overwritten elsewhere (inside the screen, the window and
//   the header): the user is asked, and after Y only the user's bytes are
//   written; the other program's bytes stay;
// - a new file renamed over the name: for work in progress (editors, Replace,
//   the header) the user chooses the new file, which then takes exactly the
//   user's bytes; GetBlk and PutBlk, which would start writing only now, are
//   refused. The old file is never touched.
TEST(OtherWriter, EveryWriteAfterEveryChange) {
  for (const WriteKind& kind : Kinds) {
    for (Writer writer : {Writer::Truncate, Writer::Extend, Writer::Overwrite, Writer::RenameOver}) {
      SCOPED_TRACE(std::string(kind.name) + " after " + WriterName(writer));
      Scenario s;
      const std::string file = s.dir.Write("f.bin", Base());
      const std::string kept = s.dir.File("old-link");
      AgeFile(file);
      auto change = [&, writer] {
        switch (writer) {
          case Writer::Truncate: ASSERT_EQ(::truncate(file.c_str(), 1), 0); break;
          case Writer::Extend: {
            std::ofstream out(file, std::ios::binary | std::ios::app);
            out << std::string(16, 'E');
            break;
          }
          case Writer::Overwrite:
            WriteAt(file, 0x104, "OOOO");
            WriteAt(file, 0x18, "OO");
            break;
          case Writer::RenameOver: {
            ASSERT_EQ(::link(file.c_str(), kept.c_str()), 0);
            const std::string next = s.dir.Write("next.bin", NewContents());
            ASSERT_EQ(::rename(next.c_str(), file.c_str()), 0);
            break;
          }
        }
      };
      s.console.Key(KeyEnter);  // Hex
      kind.keys(s, file, change);
      bool told = false;
      switch (writer) {
        case Writer::Truncate:
          s.console.Then([&] { told = Shows(s, "File changed by another program"); });
          s.console.Key(KeyEsc);
          break;
        case Writer::Extend:
        case Writer::Overwrite:
          s.console.Then([&] { told = Shows(s, "File changed by another program, write anyway"); });
          s.console.Key('Y');
          break;
        case Writer::RenameOver:
          s.console.Then([&] { told = Shows(s, "File replaced by another program"); });
          if (kind.startsWriting)
            s.console.Keys({KeyEsc, KeyEsc});
          else
            s.console.Keys({KeyHome, KeyEnter});  // "Write to the new file"
          break;
      }
      s.Run({file});
      EXPECT_TRUE(told);
      std::string want;
      switch (writer) {
        case Writer::Truncate: want = Base().substr(0, 1); break;
        case Writer::Extend:
          want = Base() + std::string(16, 'E');
          kind.apply(want);
          break;
        case Writer::Overwrite:
          want = Base();
          want.replace(0x104, 4, "OOOO");
          want.replace(0x18, 2, "OO");
          kind.apply(want);
          break;
        case Writer::RenameOver:
          want = NewContents();
          if (!kind.startsWriting) kind.apply(want);
          EXPECT_TRUE(ReadFileBytes(kept) == Base()) << "the old file was written";
          break;
      }
      const std::string now = ReadFileBytes(file);
      EXPECT_EQ(now.size(), want.size());
      EXPECT_TRUE(now == want);
    }
  }
}

// Another program changes the file again while the user is asked whether to
// write anyway. The answer was given for the file as it was when asked, so
// the program looks again before writing. Here the file is cut short during
// the question: bytes appended at the old end, or a cut at the cursor past
// the new end, would leave zeros nobody typed between the new end and the
// write. Both are refused, and the file keeps the length the other program
// gave it.
TEST(OtherWriter, ChangedAgainWhileAskedToWriteAnyway) {
  struct Case {
    const char* name;
    std::vector<KeyCode> editKeys, writeKeys;
  };
  const Case cases[] = {
      {"bytes appended", {KeyIns, KeyTab, 'a', 'b'}, {KeyF(9)}},
      {"Trunc past the new end", {KeyF(5), '2', '0', '0', KeyEnter, KeyF(3), KeyTab, 'x'}, {KeyF(10), 'y'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    const std::string file = s.dir.Write("f.bin", Base());
    AgeFile(file);
    s.console.Key(KeyEnter);  // Hex
    for (KeyCode k : c.editKeys) s.console.Key(k);
    s.console.Then([&] { WriteAt(file, 0x18, "OO"); });
    for (KeyCode k : c.writeKeys) s.console.Key(k);
    bool asked = false, refused = false;
    s.console.Then([&] {
      asked = Shows(s, "File changed by another program, write anyway");
      ASSERT_EQ(::truncate(file.c_str(), 0x80), 0);
    });
    s.console.Key('Y');
    s.console.Then([&] { refused = Shows(s, "File changed by another program") && s.p().edit.active; });
    s.console.Keys({KeyEsc, KeyEsc, KeyF(10)});
    s.Run({file});
    EXPECT_TRUE(asked);
    EXPECT_TRUE(refused);
    std::string want = Base().substr(0, 0x80);
    want.replace(0x18, 2, "OO");
    EXPECT_TRUE(ReadFileBytes(file) == want) << "length " << ReadFileBytes(file).size();
  }
}

// The issue's own cases: a file cut short under the Hex view, then Replace
// of a hit past the new end. Nothing is written, nothing is counted, and the
// file keeps the length the other program gave it (a larger file is not
// grown back to a window of old bytes).
TEST(OtherWriter, ReplaceAfterTheFileWasCutShortWritesNothing) {
  for (uint32_t size : {1000u, 100000u}) {
    SCOPED_TRACE(size);
    Scenario s;
    std::string bytes(size, '.');
    bytes.replace(200, 4, "AAAA");
    const std::string file = s.dir.Write("f.bin", bytes);
    s.console.Key(KeyEnter);
    s.console.Then([&] { ASSERT_EQ(::truncate(file.c_str(), 50), 0); });
    s.console.Key(KeyCtrlF(3));
    s.console.Type("41414141");
    s.console.Key(KeyEnter);
    s.console.Type("42424242");
    s.console.Keys({KeyEnter, 'Y'});
    bool changed = false, total = false;
    s.console.Then([&] { changed = Shows(s, "File changed by another program"); });
    s.console.Key(KeyEsc);
    s.console.Then([&] { total = Shows(s, "Total replaces: 0"); });
    s.console.Keys({KeyEsc, KeyF(10)});
    s.Run({file});
    EXPECT_TRUE(changed);
    EXPECT_TRUE(total);
    EXPECT_EQ(ReadFileBytes(file), std::string(50, '.'));
    EXPECT_EQ(s.p().file.access, FileAccess::OpenForWrite) << "reported as updated";
  }
}

// A new file renamed over the name during an edit: Cancel writes nothing and
// keeps the edit; "Write to the old file" writes the old file and says that
// it has no name any more. The new file is left alone both times.
TEST(OtherWriter, ReplacedDuringAnEditTheOldFileOrNothing) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", Base());
  s.console.Keys({KeyEnter, KeyF(3), KeyTab, 'a', 'b'});
  s.console.Then([&] {
    s.dir.Write("next.bin", NewContents());
    ASSERT_EQ(::rename(s.dir.File("next.bin").c_str(), file.c_str()), 0);
  });
  s.console.Keys({KeyF(9), KeyEnter});  // the list starts on Cancel
  bool editing = false;
  s.console.Then([&] { editing = s.p().edit.active; });
  s.console.Keys({KeyF(9), KeyUp, KeyEnter});  // "Write to the old file"
  bool nameless = false;
  std::string old;
  s.console.Then([&] {
    nameless = Shows(s, "Written to the old file, which has no name");
    old.resize(FileSize);
    ASSERT_EQ(fileio::ReadFullAt(s.p().file.handle, 0, old.data(), FileSize), static_cast<long>(FileSize));
  });
  s.console.Key(KeyEsc);
  s.console.Then([&] { EXPECT_EQ(s.p().file.access, FileAccess::Updated); });
  s.console.Key(KeyF(10));
  s.Run({file});
  EXPECT_TRUE(editing);
  EXPECT_TRUE(nameless);
  std::string want = Base();
  want.replace(0, 2, "ab");
  EXPECT_TRUE(old == want);
  EXPECT_TRUE(ReadFileBytes(file) == NewContents());
}

// ReRead after another program replaced or changed the file: it says so and
// shows the file now under the name.
TEST(OtherWriter, ReReadSaysWhatHappenedAndShowsTheFileUnderTheName) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", Base());
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    s.dir.Write("next.bin", NewContents());
    ASSERT_EQ(::rename(s.dir.File("next.bin").c_str(), file.c_str()), 0);
  });
  s.console.Key(KeyCtrlF(4));
  bool replaced = false, showsNew = false, editedNew = false;
  s.console.Then([&] { replaced = Shows(s, "File replaced by another program"); });
  s.console.Keys({KeyEsc, KeyF(5), '1', '0', '8', KeyEnter});
  s.console.Then([&] { showsNew = s.Row(1).find("NNNN") != std::string::npos; });
  // The file under the name is the viewed one now: it is edited directly.
  s.console.Keys({KeyF(3), KeyTab, 'z', KeyF(9)});
  s.console.Then([&] { editedNew = !s.p().edit.active; });
  s.console.Key(KeyF(10));
  s.Run({file});
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(showsNew);
  EXPECT_TRUE(editedNew);
  std::string want = NewContents();
  want[0x108] = 'z';
  EXPECT_TRUE(ReadFileBytes(file) == want);
}

// A read-only file replaced by a symbolic link to another file before F3:
// the editor does not start, no mode changes anywhere, and neither file is
// written; the viewed file keeps its read-only mode after the program ends.
TEST(OtherWriter, SymlinkSwappedInBeforeEditing) {
  Scenario s;
  const std::string secret = s.dir.Write("secret", "top secret");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  const std::string viewed = s.dir.Write("v.bin", "viewed bytes");
  ASSERT_EQ(::chmod(viewed.c_str(), 0444), 0);
  const std::string kept = s.dir.File("old-link");
  ASSERT_EQ(::link(viewed.c_str(), kept.c_str()), 0);
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    ASSERT_EQ(::unlink(viewed.c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), viewed.c_str()), 0);
  });
  s.console.Key(KeyF(3));
  bool told = false, editing = true;
  s.console.Then([&] {
    told = Shows(s, "File replaced by another program");
    editing = s.p().edit.active;
  });
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({viewed});
  EXPECT_TRUE(told);
  EXPECT_FALSE(editing);
  EXPECT_EQ(fileio::Stat(secret).mode, 0600u);
  EXPECT_EQ(ReadFileBytes(secret), "top secret");
  EXPECT_EQ(fileio::Stat(kept).mode, 0444u);
  EXPECT_EQ(ReadFileBytes(kept), "viewed bytes");
}

}  // namespace zarn::test
