// The saved state: the whole viewing state in a 1014-byte file.
//
// Layout (little-endian): a 16-byte signature, the 808-byte main block (file
// name, block file name, check byte, bases, Text view settings, code mode,
// bookmarks, view mode, block state), the 32-byte Position, and the 158-byte
// search and reference block. The check byte makes the sum of the 998 bytes
// after the signature 0 modulo 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarn {

struct Program;

inline constexpr size_t StateSignatureSize = 16;
inline constexpr size_t StateMainBlockSize = 808;
inline constexpr size_t StatePositionSize = 32;
inline constexpr size_t StateSearchBlockSize = 158;
inline constexpr size_t StateFileSize =
    StateSignatureSize + StateMainBlockSize + StatePositionSize + StateSearchBlockSize;  // 1014
inline constexpr size_t StateMainOffset = StateSignatureSize;                                  // 16
inline constexpr size_t StatePositionOffset = StateMainOffset + StateMainBlockSize;            // 824
inline constexpr size_t StateSearchOffset = StatePositionOffset + StatePositionSize;           // 856
inline constexpr size_t StateCheckByteOffset = StateMainOffset + 511;                          // 527

using StateImage = std::array<uint8_t, StateFileSize>;

// The file image of the program's current state, check byte set.
StateImage EncodeState(const Program& p);
// True when the signature is right and the 998 bytes after it sum to 0.
bool StateImageValid(const uint8_t* image, size_t size);
// Restores the search and reference block, and with `full` the main block and
// Position too. Names are cut at their field's end, counts and indexes are
// brought into their ranges.
void DecodeState(Program& p, const StateImage& image, bool full);

// Start-up: reads the state file `saveFileName`. With `full` (no file name
// given) a missing file ends the program with "Can't open savefile"; an
// invalid file always ends it with "Invalid data in savefile". True when the
// full state was restored.
bool LoadState(Program& p, bool full);
// True when the viewed file's name (up to 255 bytes) and the block file's
// name (up to 254) fit their fields of the state file.
bool NamesFitTheState(const Program& p);
// Ctrl-F10 in the views: asks for the name and writes the state file; says
// "File name too long for savefile" and writes nothing when a name does not fit.
void SaveState(Program& p);

}  // namespace zarn
