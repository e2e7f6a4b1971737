// Whether a file is an x86-64 executable: an ELF file of class 64 for the
// x86-64 machine, or a PE32+ image for it behind a DOS stub. The Code view
// opens such a file in 64-bit mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zarn {

// Reads up to `size` bytes at `offset` into `out`; returns the count read
// (fewer at the end of the file), or a negative number on failure.
using ReadBytesAt = std::function<long(uint64_t offset, void* out, size_t size)>;

// Reads the ELF identification and machine, or the DOS header's e_lfanew
// and the PE signature, machine and optional-header magic found there.
// Reads nothing at or past `fileLength`.
bool IsX64Executable(const ReadBytesAt& read, uint64_t fileLength);

}  // namespace zarn
