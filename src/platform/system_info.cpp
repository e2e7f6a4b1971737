#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zarn::sysinfo {

std::string ExecutablePath() {
  char buf[4096];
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
uint64_t StatusField(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t value = 0;
  size_t keyLen = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
      unsigned long long kb = 0;
      if (std::sscanf(line + keyLen + 1, "%llu", &kb) == 1) value = kb * 1024;
      break;
    }
  }
  std::fclose(f);
  return value;
}
}  // namespace

uint64_t CurrentMemory() { return StatusField("VmRSS"); }
uint64_t PeakMemory() { return StatusField("VmHWM"); }

}  // namespace zarn::sysinfo
