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
uint64_t CurrentMemory();
uint64_t PeakMemory();

}  // namespace zarn::sysinfo
