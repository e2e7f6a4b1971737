// The oracle of the whole-program fuzz targets: a model of what the files in
// the private directory may hold after each step of a key script.
//
// The model never predicts an editor's result. It keeps, for every file that
// was ever under the viewed name (the harness holds a handle to each, so a
// file that lost its name stays checked), the bytes it expects: the bytes it
// held at the last check, with the other writer's actions applied. At each
// check every byte that differs from the expected one, and every byte past
// the expected end, must be explained by a write the user asked for while
// the holder of that write was alive at the check before:
//
// - an edit session (HexEdit, CodeEdit, with BitsEdit and crypt runs in it):
//   at each check the session's buffer is compared with the buffer as the
//   session began; every byte the user changed (and every appended byte) is
//   recorded as a value allowed at its offset until the session ends. A
//   byte the session did not change may not be written at all, so a stale
//   byte written over another writer's change is caught, as is a byte put
//   at the wrong offset;
// - the cursor offsets seen during an edit session are the only lengths a
//   Trunc may cut the file to (a Trunc past the end makes zeros the user
//   never typed: only appended bytes may follow the old end);
// - the header window's values, read off the screen, against those shown
//   when it opened: the changed bytes are allowed at the header's offset (0,
//   or the cursor when it stands on a signature);
// - a replace run: every changed byte lies in a copy of a prefix or of a
//   suffix of the replacement (a replacement longer than the searched text
//   reaches past the hit, so the next copy of a run may write over the head
//   of the last one, backward, or over its tail, forward);
// - a block read (GetBlk) or a block written into the viewed file itself:
//   the changed bytes form one copy of a file's bytes as they stood at one
//   of the last two checks, to the cursor (GetBlk) or from the block
//   (PutBlk, with zeros between the old end and an offset past it).
//
// The file under the viewed name may be replaced only by the harness or by a
// whole-file write (state, crypt program, screen dump) under that name when
// the user gave it, and such a write may append to it (a state or a screen
// dump the user chose to append): while a dialog's name field holds the
// viewed name, bytes past the expected end are the user's. Every other file
// may only appear under a name the user gave one of the dialogs (the
// program's name fields, read at each check).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "exeheader/exe_header.h"
#include "program/program.h"

namespace zarn::fuzz {

[[noreturn]] inline void Fault(int step, const std::string& what) {
  std::fprintf(stderr, "step %d: %s\n", step, what.c_str());
  std::abort();
}

inline std::string ReadAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) std::abort();
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

inline std::string Hex(uint8_t b) {
  char s[4];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

// A file that was under the viewed name.
struct TrackedFile {
  int fd = -1;  // the harness's own handle
  uint64_t device = 0, inode = 0;
  std::string expect;  // its bytes as the model predicts them
  std::string before;  // its bytes as checked one check earlier
};

// The header window's 28 bytes as the screen shows them, when it is open.
inline bool ReadHeaderWindow(const Program& p, uint8_t out[HeaderSize]) {
  if (p.windows.empty()) return false;
  const Screen& s = p.screen;
  const int top = s.TopForHeight(13), left = s.LeftForWidth(29);
  if (top < 0 || top + 12 >= s.geo.screenRows || left < 0 || left + 29 > s.geo.screenCols) return false;
  auto text = [&](int row, int col, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>(s.CellAddress(row, col + i)->ch));
    return t;
  };
  if (text(top, left, 9) != "Signature") return false;
  struct Place { int offset, row, col; };
  static constexpr Place places[] = {{0x00, 0, 25}, {0x02, 1, 25}, {0x04, 2, 25}, {0x06, 3, 25}, {0x08, 4, 25},
                                     {0x0A, 5, 25}, {0x0C, 6, 25}, {0x10, 7, 25}, {0x0E, 7, 20}, {0x12, 8, 25},
                                     {0x14, 9, 25}, {0x16, 9, 20}, {0x18, 10, 25}, {0x1A, 11, 25}};
  for (const Place& f : places) {
    std::string digits = text(top + f.row, left + f.col, 4);
    char* end = nullptr;
    unsigned long v = std::strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 4 || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
    if (f.offset == 0) {  // the signature's two bytes in file order
      out[0] = static_cast<uint8_t>(v >> 8);
      out[1] = static_cast<uint8_t>(v);
    } else {
      out[f.offset] = static_cast<uint8_t>(v);
      out[f.offset + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return true;
}

class WriteModel {
 public:
  using Allowed = std::unordered_map<uint32_t, std::bitset<256>>;

  explicit WriteModel(std::string viewed) : viewed_(std::move(viewed)) {}
  ~WriteModel() {
    for (TrackedFile& t : tracked_) ::close(t.fd);
  }
  WriteModel(const WriteModel&) = delete;
  WriteModel& operator=(const WriteModel&) = delete;

  int step = 0;  // the number of the check, for the messages
  bool verbose = false;  // prints every change the program made

  // The file now under the viewed name becomes a tracked file, with its
  // bytes as they are.
  TrackedFile& TrackUnderName() {
    int fd = ::open(viewed_.c_str(), O_RDONLY);
    if (fd < 0) Fault(step, "the viewed name leads nowhere");
    struct stat st {};
    ::fstat(fd, &st);
    for (TrackedFile& t : tracked_)
      if (t.device == st.st_dev && t.inode == st.st_ino) {
        ::close(fd);
        return t;
      }
    TrackedFile t;
    t.fd = fd;
    t.device = st.st_dev;
    t.inode = st.st_ino;
    t.expect = t.before = ReadAll(fd);
    tracked_.push_back(t);
    return tracked_.back();
  }
  size_t TrackedCount() const { return tracked_.size(); }

  // Checks the directory against the model, then learns what the program
  // holds now (what the next step may write).
  void Step(Program& p) {
    ++step;
    Check(p);
    Learn(p);
  }

  void Check(Program& p) {
    for (const std::string* name : {&p.blockFileName, &p.saveFileName, &p.dumpFileName, &p.crypt.fileName})
      namesGiven_.insert(*name);
    std::map<std::string, std::string> others;
    bool bigOther = false;
    bool viewedThere = false;
    DIR* d = ::opendir(".");
    if (!d) Fault(step, "the directory cannot be read");
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::lstat(name.c_str(), &st) != 0) continue;
      if (name == viewed_) {
        viewedThere = true;
        if (!S_ISREG(st.st_mode)) Fault(step, "the viewed name leads to something not a file");
        if (!IsTracked(st) && !namesGiven_.count(viewed_))
          Fault(step, "another file was put under the viewed name, which the user never gave a dialog");
        continue;
      }
      if (!namesGiven_.count(name)) Fault(step, "a file appeared under a name the user never gave: " + name);
      if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > MaxModelledOther) {
        // A block written far into another file makes it gigabytes long
        // (sparse): too large to hold, so it is not used as a copy's source.
        bigOther = true;
      } else if (S_ISREG(st.st_mode)) {
        int fd = ::open(name.c_str(), O_RDONLY);
        if (fd >= 0) {
          others[name] = ReadAll(fd);
          ::close(fd);
        }
      }
    }
    ::closedir(d);
    if (!viewedThere) Fault(step, "the viewed name was removed");
    TrackUnderName();  // a whole-file write under the name made a new file
    for (TrackedFile& t : tracked_) {
      std::string actual = ReadAll(t.fd);
      CheckFile(t, actual);
      t.before = t.expect;
      t.expect = actual;
    }
    othersBefore_ = std::move(othersNow_);
    othersNow_ = std::move(others);
    bigOtherBefore_ = bigOtherNow_;
    bigOtherNow_ = bigOther;
  }

  // What the program holds at this check that it may write in the next step.
  void Learn(Program& p) {
    LearnEdit(p);
    LearnHeader(p);
    replaceLive_ = !p.windows.empty() || p.rb.dirty;
    appendLive_ = false;
    for (const std::string* name : {&p.blockFileName, &p.saveFileName, &p.dumpFileName, &p.crypt.fileName})
      appendLive_ = appendLive_ || *name == viewed_;
    replacement_.assign(reinterpret_cast<const char*>(p.search.ReplacePattern),
                        std::min<size_t>(p.search.replaceLength, MaxPattern));
    copyLive_ = p.block.state == BlockState::Marked && !p.windows.empty();
    cursor_ = p.pos.current;
    blockTop_ = p.pos.blockTop;
    blockLength_ = uint64_t{p.pos.blockBottom} - p.pos.blockTop + 1;
  }

  // The file under the viewed name, for the other writer.
  TrackedFile& UnderName() { return TrackUnderName(); }

 private:
  bool IsTracked(const struct stat& st) const {
    for (const TrackedFile& t : tracked_)
      if (t.device == st.st_dev && t.inode == st.st_ino) return true;
    return false;
  }

  static bool Allows(const Allowed& a, uint32_t at, uint8_t v) {
    auto it = a.find(at);
    return it != a.end() && it->second.test(v);
  }

  void LearnEdit(Program& p) {
    const EditSession& e = p.edit;
    if (!e.active) {
      editLive_ = false;
      editAllowed_.clear();
      truncLengths_.clear();
      return;
    }
    if (!editLive_) {
      editLive_ = true;
      editTop_ = p.pos.screenTop;
      editStart_.assign(e.buffer.begin(), e.buffer.begin() + std::min<size_t>(e.size, e.buffer.size()));
    }
    for (uint32_t i = 0; i < editStart_.size() && i < e.buffer.size(); ++i) {
      uint64_t at = uint64_t{editTop_} + i;
      if (at >= p.file.length) break;
      if (at >= e.savedLength || e.buffer[i] != editStart_[i])
        editAllowed_[static_cast<uint32_t>(at)].set(e.buffer[i]);
    }
    truncLengths_.insert(p.pos.current);
  }

  void LearnHeader(Program& p) {
    uint8_t shown[HeaderSize];
    if (!ReadHeaderWindow(p, shown)) {
      if (p.windows.empty()) {
        headerLive_ = false;
        headerAllowed_.clear();
      }
      return;
    }
    if (!headerLive_) {
      headerLive_ = true;
      std::copy(shown, shown + HeaderSize, headerSeen_);
      headerPlaces_ = {0, p.pos.current};
      return;
    }
    for (uint32_t i = 0; i < HeaderSize; ++i)
      if (shown[i] != headerSeen_[i])
        for (uint32_t at : headerPlaces_) headerAllowed_[at + i].set(shown[i]);
  }

  void CheckFile(const TrackedFile& t, const std::string& a) {
    const std::string& e = t.expect;
    if (verbose && a != e) {
      size_t changed = 0, first = a.size();
      for (size_t x = 0; x < a.size(); ++x)
        if (x >= e.size() || a[x] != e[x]) {
          ++changed;
          first = std::min(first, x);
        }
      std::fprintf(stderr, "  file %llu: %zu -> %zu bytes, %zu changed from %zu\n",
                   static_cast<unsigned long long>(t.inode), e.size(), a.size(), changed, first);
    }
    const bool toTruncLength = truncLengths_.count(a.size()) != 0;
    if (a.size() < e.size() && !toTruncLength)
      Fault(step, "the file was cut from " + std::to_string(e.size()) + " to " + std::to_string(a.size()) +
                      " bytes, not at a cursor offset of an edit session");
    std::vector<uint32_t> left;
    for (uint32_t x = 0; x < a.size(); ++x) {
      if (x < e.size() && a[x] == e[x]) continue;
      const uint8_t v = static_cast<uint8_t>(a[x]);
      if (Allows(editAllowed_, x, v) || Allows(headerAllowed_, x, v)) continue;
      if (appendLive_ && x >= e.size()) continue;
      left.push_back(x);
    }
    if (left.empty()) return;
    if (replaceLive_ && !replacement_.empty()) {
      std::vector<uint32_t> rest;
      for (uint32_t x : left)
        if (x >= e.size() || !InReplacement(a, x)) rest.push_back(x);
      left.swap(rest);
      if (left.empty()) return;
    }
    if (copyLive_ && CopyExplains(e.size(), a, left)) return;
    const uint32_t x = left.front();
    Fault(step, "a byte the user never wrote: offset " + std::to_string(x) + " holds " +
                    Hex(static_cast<uint8_t>(a[x])) + ", expected " +
                    (x < e.size() ? Hex(static_cast<uint8_t>(e[x])) : std::string("the end of the file at ") +
                                                                             std::to_string(e.size())) +
                    " (" + std::to_string(left.size()) + " bytes unexplained)");
  }

  // True when `x` lies in a copy of a prefix or of a suffix of the
  // replacement.
  bool InReplacement(const std::string& a, uint32_t x) const {
    const size_t n = replacement_.size();
    for (size_t k = 0; k < n; ++k) {
      if (k <= x) {  // a[x-k .. x] == r[0 .. k]
        const uint32_t h = x - static_cast<uint32_t>(k);
        bool same = true;
        for (size_t i = 0; i <= k && same; ++i) same = a[h + i] == replacement_[i];
        if (same) return true;
      }
      if (x + (n - 1 - k) < a.size()) {  // a[x .. x+n-1-k] == r[k .. n-1]
        bool same = true;
        for (size_t i = k; i < n && same; ++i) same = a[x + i - k] == replacement_[i];
        if (same) return true;
      }
    }
    return false;
  }

  std::vector<const std::string*> Sources(bool viewedOnly) const {
    std::vector<const std::string*> s;
    for (const TrackedFile& t : tracked_) {
      s.push_back(&t.expect);
      s.push_back(&t.before);
    }
    if (!viewedOnly)
      for (const auto* m : {&othersNow_, &othersBefore_})
        for (const auto& [name, bytes] : *m) s.push_back(&bytes);
    return s;
  }

  // One copy explains every byte left: a block read to the cursor from any
  // file, or the block written into the viewed file at any offset.
  bool CopyExplains(size_t oldSize, const std::string& a, const std::vector<uint32_t>& left) const {
    // A block read from a file too large to hold is taken on trust.
    if (bigOtherNow_ || bigOtherBefore_) return true;
    const uint32_t first = left.front();
    for (const std::string* src : Sources(false)) {
      const uint64_t t = cursor_;
      if (first < t) break;
      for (uint64_t o = 0; o < src->size(); ++o) {
        const uint64_t n = std::min<uint64_t>(blockLength_, src->size() - o);
        if (a.size() > std::max<uint64_t>(oldSize, t + n)) continue;
        bool all = true;
        for (uint32_t x : left) {
          if (x >= t + n || (*src)[o + x - t] != a[x]) {
            all = false;
            break;
          }
        }
        if (all) return true;
      }
    }
    for (const std::string* src : Sources(true)) {
      if (blockTop_ >= src->size()) continue;
      const uint64_t n = std::min<uint64_t>(blockLength_, src->size() - blockTop_);
      for (uint64_t t = 0; t <= a.size(); ++t) {
        bool all = true;
        for (uint32_t x : left) {
          const bool copied = x >= t && x < t + n && (*src)[blockTop_ + x - t] == a[x];
          const bool gap = x >= oldSize && x < t && a[x] == 0;
          if (!copied && !gap) {
            all = false;
            break;
          }
        }
        if (all) return true;
      }
    }
    return false;
  }

  std::string viewed_;
  std::vector<TrackedFile> tracked_;
  std::set<std::string> namesGiven_;
  std::map<std::string, std::string> othersNow_, othersBefore_;
  // Another file is held only up to this size.
  static constexpr uint64_t MaxModelledOther = 64u << 20;
  bool bigOtherNow_ = false, bigOtherBefore_ = false;

  bool editLive_ = false;
  uint32_t editTop_ = 0;
  std::vector<uint8_t> editStart_;
  Allowed editAllowed_;
  std::set<uint64_t> truncLengths_;

  bool headerLive_ = false;
  uint8_t headerSeen_[HeaderSize] = {};
  std::vector<uint32_t> headerPlaces_;
  Allowed headerAllowed_;

  bool replaceLive_ = false;
  bool appendLive_ = false;  // a whole-file write may append under the viewed name
  std::string replacement_;

  bool copyLive_ = false;
  uint32_t cursor_ = 0, blockTop_ = 0;
  uint64_t blockLength_ = 0;
};

}  // namespace zarn::fuzz
