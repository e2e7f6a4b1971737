/*
 * Reads facts about the process and the system from /proc and uname. Memory figures pass through
 * ReadMemoryUse, which loads the status text, and ParseMemoryUse, which picks out two fields with
 * StatusField.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zarn::sysinfo {

std::string ExecutablePath() {
  char buf[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return std::string(buf);
}

std::string OsName() {
  struct utsname u;
  if (::uname(&u) != 0) return "Linux";
  return u.sysname;
}

std::string OsRelease() {
  struct utsname u;
  if (::uname(&u) != 0) return std::string();
  return u.release;
}

namespace {

// The value of a "Key:   123 kB" line of a process status text, in bytes.
uint64_t StatusField(const std::string& status, const char* key) {
  // The colon makes the whole key match, not just the start of a longer one.
  const std::string prefix = std::string(key) + ":";
  for (size_t at = 0; at < status.size();) {
    size_t end = status.find('\n', at);
    if (end == std::string::npos) end = status.size();
    if (status.compare(at, prefix.size(), prefix) == 0) {
      unsigned long long kb = 0;
      // "VmRSS:   123 kB" gives 123 * 1024 = 125952.
      if (std::sscanf(status.c_str() + at + prefix.size(), "%llu", &kb) == 1) return kb * 1024;
      return 0;
    }
    at = end + 1;
  }
  return 0;
}

}  // namespace

MemoryUse ParseMemoryUse(const std::string& status) {
  MemoryUse m;
  m.current = StatusField(status, "VmRSS");
  // This also supplies a peak when the text has no VmHWM line.
  m.peak = std::max(StatusField(status, "VmHWM"), m.current);
  return m;
}

MemoryUse ReadMemoryUse() {
  std::string status;
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return {};
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) status.append(chunk, n);
  std::fclose(f);
  return ParseMemoryUse(status);
}

}  // namespace zarn::sysinfo
