/*
 * Turns raw machine code into decoded instruction records by running objdump on a temporary file
 * and parsing its output. ObjdumpDecode writes the bytes, reads the listing through a pipe and
 * hands each whole line to ParseLine, which appends a record or lengthens the last one.
 * ObjdumpEach builds on it: one run for the whole list, then a run of its own for each instruction
 * that did not line up.
 */
#include "support/oracle/objdump_oracle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace zarn::test {

namespace {

// Leading blanks are dropped because a space is added only after other text, so "mov    ax,bx"
// gives "mov ax,bx".
std::string Collapse(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (c != '\n') {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Parses "   1f:\t66 8b c3   \tmov    ax,bx" into a record; a line that holds
// only bytes continues the previous record.
void ParseLine(const std::string& line, std::vector<ObjdumpLine>& out) {
  size_t colon = line.find(":\t");
  if (colon == std::string::npos) return;
  char* end = nullptr;
  unsigned long address = std::strtoul(line.c_str(), &end, 16);
  // The hex number must run right up to the colon; titles and messages fail this or the ":\t"
  // search and are skipped.
  if (end != line.c_str() + colon) return;
  size_t bytesStart = colon + 2;
  size_t tab = line.find('\t', bytesStart);
  std::string bytes = line.substr(bytesStart, tab == std::string::npos ? std::string::npos : tab - bytesStart);
  int count = 0;
  // Counts pairs of hex digits that end at a space or at the end of the field: "66 8b c3   " gives
  // 3.
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (std::isxdigit(static_cast<unsigned char>(bytes[i])) &&
        std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) && (i + 2 == bytes.size() || bytes[i + 2] == ' ')) {
      ++count;
      ++i;
    }
  if (tab == std::string::npos) {
    if (!out.empty()) out.back().length += count;
    return;
  }
  out.push_back({static_cast<uint32_t>(address), count, Collapse(line.substr(tab + 1))});
}

}  // namespace

std::vector<ObjdumpLine> ObjdumpDecode(const std::vector<uint8_t>& bytes, int mode, uint32_t vma) {
  std::vector<ObjdumpLine> result;
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zarn_asm_XXXXXX";
  // mkstemp fills in the X's in place, so path names the real file from here on.
  int fd = mkstemp(path.data());
  if (fd < 0) {
    ADD_FAILURE() << "cannot create a temporary file";
    return result;
  }
  bool written = bytes.empty() || write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written) {
    unlink(path.c_str());
    ADD_FAILURE() << "cannot write " << path;
    return result;
  }
  char command[512];
  std::snprintf(command, sizeof command,
                "objdump -D -b binary -m %s -M intel --insn-width=16 --adjust-vma=0x%x '%s' 2>&1",
                mode == 64 ? "i386:x86-64" : mode == 32 ? "i386" : "i8086", vma, path.c_str());
  FILE* pipe = popen(command, "r");
  if (!pipe) {
    unlink(path.c_str());
    ADD_FAILURE() << "cannot run objdump";
    return result;
  }
  std::string line;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe)) {
    // A line longer than the chunk arrives in pieces, so it is gathered until its newline comes.
    line += chunk;
    if (!line.empty() && line.back() == '\n') {
      ParseLine(line, result);
      line.clear();
    }
  }
  if (!line.empty()) ParseLine(line, result);
  // The file is removed only after pclose has waited for objdump to end.
  int status = pclose(pipe);
  unlink(path.c_str());
  if (status != 0) ADD_FAILURE() << "objdump failed: " << command;
  return result;
}

std::vector<ObjdumpLine> ObjdumpEach(const std::vector<std::vector<uint8_t>>& instructions, int mode) {
  std::vector<uint8_t> all;
  std::vector<uint32_t> starts;
  for (const auto& insn : instructions) {
    // Instructions of 2, 3 and 1 bytes start at 0, 2 and 5, the addresses objdump prints for them
    // at vma 0.
    starts.push_back(static_cast<uint32_t>(all.size()));
    all.insert(all.end(), insn.begin(), insn.end());
  }
  std::map<uint32_t, ObjdumpLine> byAddress;
  for (ObjdumpLine& l : ObjdumpDecode(all, mode)) byAddress[l.address] = std::move(l);
  std::vector<ObjdumpLine> result;
  for (size_t i = 0; i < instructions.size(); ++i) {
    auto it = byAddress.find(starts[i]);
    if (it != byAddress.end() && it->second.length == static_cast<int>(instructions[i].size())) {
      ObjdumpLine l = it->second;
      // The place in the joined run is dropped, so the record carries address 0 like one decoded
      // alone.
      l.address = 0;
      result.push_back(l);
      continue;
    }
    std::vector<ObjdumpLine> alone = ObjdumpDecode(instructions[i], mode);
    // Something is pushed for every instruction, so result[i] always belongs to instructions[i].
    result.push_back(alone.empty() ? ObjdumpLine{0, 0, "(nothing)"} : alone.front());
  }
  return result;
}

std::string HexBytes(const uint8_t* bytes, int count) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += Digits[bytes[i] >> 4];
    s += Digits[bytes[i] & 15];
  }
  return s;
}

}  // namespace zarn::test
