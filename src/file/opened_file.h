// The viewed file and the window of it held in memory.
#pragma once

#include <cstdint>
#include <string>

#include "program/file_state.h"

namespace zarn {

struct Program;

// Largest file the 32-bit offsets can address.
constexpr uint64_t MaxFileSize = 0xFFFFFFFFull;

// True when `count` bytes at `offset` end within the largest file: writing
// them never makes the file longer than the 32-bit offsets reach.
constexpr bool WithinLargestFile(uint64_t offset, uint64_t count) { return offset + count <= MaxFileSize; }

void AllocateReadBuffer(Program& p);
void OpenFile(Program& p, const std::string& name, bool restored);
// Closes the viewed file, giving it back its mode (and, when the user leaves
// an updated file, its dates) through the handle. CloseFile shows a problem
// in a box; CloseFileQuietly, for the shut-down, returns it (empty: none).
void CloseFile(Program& p);
std::string CloseFileQuietly(Program& p);
void OpenReadOnly(Program& p, const std::string& name);
// Opens another file the user named for reading; -1 when it cannot be opened
// or is not a regular file (a directory, a device), whose bytes are no file's.
int OpenRegularFile(const std::string& name);
// Returns a handle, or -1 after "Can't create file" (fatal when `fatal`).
int CreateFile(Program& p, const std::string& name, bool fatal);
void FillBuffer(Program& p);
void EnsureInBuffer(Program& p, uint32_t offset, uint32_t span);
void RereadAround(Program& p);
// Address of the byte at `offset` inside the window. Offsets outside the window
// give the guard bytes (0xFF), never memory outside it.
uint8_t* BufferPointer(Program& p, uint32_t offset);
// Bytes from `offset` to the end of the window's memory (guard included).
uint32_t BufferRoom(const Program& p, uint32_t offset);
// Writes the changed ranges of a dirty window back; false when they were not
// written (the reason was shown, or with `quietMessage` put there without a
// box or question: the shut-down). The window is clean afterwards either way.
bool WriteBackBuffer(Program& p, std::string* quietMessage = nullptr);
// Marks `size` bytes at `offset`, about to be changed in the window, to be
// written back; the first change keeps a copy of the window as it was read.
void KeepChangedRange(Program& p, uint32_t offset, uint32_t size);
// True when all bytes were written.
bool WriteAndFlush(Program& p, int handle, const void* data, uint32_t size);
// False after "Flush buffer failure".
bool FlushFile(Program& p, int handle);
BlockState ValidatePositions(Program& p, BlockState blockState, uint32_t length);
std::string NameWithoutPath(const std::string& name);
// Writes the file name into the title line.
void ShowFileName(Program& p);

}  // namespace zarn
