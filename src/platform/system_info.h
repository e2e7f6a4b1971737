// Facts about the running program and the machine.
#pragma once

#include <cstdint>
#include <string>

namespace zarn::sysinfo {

// Full path of the running executable (empty when it cannot be found).
std::string ExecutablePath();

// Operating system name and kernel release, for example "Linux" and "6.1.0".
std::string OsName();
std::string OsRelease();

// Resident memory of the process now and at its peak, in bytes (0 if unknown).
struct MemoryUse {
  uint64_t current = 0;
  uint64_t peak = 0;
};
// Both figures from one reading of the process status, the peak never below
// the current value (the kernel raises its recorded peak only now and then).
MemoryUse ReadMemoryUse();
// The same from the text of a process status file.
MemoryUse ParseMemoryUse(const std::string& status);

}  // namespace zarn::sysinfo
