/*
 * Checks the cursor arithmetic of the hex view on plain values, with no file, screen or console
 * behind it. A table row gives a file length, a starting cursor and screen top, a key and the
 * wanted result. The Cursor helper turns both positions into a full HexCursor, MoveHexCursor makes
 * the move, and the two are compared. The rows press on the edges: start and end, empty and short
 * files, offsets near the 32-bit limit, and rows shifted off a 16-byte boundary.
 */
#include <gtest/gtest.h>

#include <optional>

#include "hexview/hex_move.h"

namespace zarn::test {

namespace {

constexpr uint32_t Page = 0x170;  // 23 rows of 16 bytes
constexpr uint32_t Big = 0xFFFFFFFF;  // the longest file: its last offset is FFFFFFFE

// The cursor comes first and the screen top second, the reverse of MoveCase in hex_view_test.cpp.
// Both are plain numbers, so a swapped pair compiles without complaint.
struct At {
  uint32_t current, top;
};

struct MoveCase {
  const char* name;
  uint32_t length;
  At from;
  KeyCode key;
  At want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MoveCase. Without it a failing case is printed as raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// The last offset is length - 1, so 5 bytes give 4. For an empty file it is held at 0, because 0 -
// 1 would wrap to 0xFFFFFFFF.
HexCursor Cursor(uint32_t length, At at) { return {at.current, at.top, length, length ? length - 1 : 0, Page}; }

}  // namespace

class HexMoveEdges : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HexMoveEdges, CursorAndScreenTop) {
  const MoveCase& c = GetParam();
  const std::optional<HexCursor> moved = MoveHexCursor(Cursor(c.length, c.from), c.key);
  // An empty optional means that the key is no movement key. The lines below dereference the
  // result, so the test has to stop here.
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(*moved, Cursor(c.length, c.want)) << std::hex << "current " << moved->current << " top "
                                              << moved->screenTop;
}

// Right from 0xFFF with top 0xE90 goes to 0x1000, just past the screen (0xE90 + 0x170 = 0x1000),
// so the top moves one row to 0xEA0. In the longest file the same sum is 0x100000000, which 32
// bits would turn into 0; the position 0xFFFFFFFF still fits on the last row and the top stays.
// Home with top 0x105 would align it to 0x100, but a cursor at 0x272 lies beyond 0x26F, the last
// byte then shown, so the top becomes 0x110.
INSTANTIATE_TEST_SUITE_P(
    Keys, HexMoveEdges,
    ::testing::Values(
        // The start of the file: nothing moves back.
        MoveCase{"start up", 0x1000, {0, 0}, KeyUp, {0, 0}},
        MoveCase{"start left", 0x1000, {0, 0}, KeyLeft, {0, 0}},
        MoveCase{"start home", 0x1000, {0, 0}, KeyHome, {0, 0}},
        MoveCase{"start pgup", 0x1000, {0, 0}, KeyPgUp, {0, 0}},
        MoveCase{"start ctrl-pgup", 0x1000, {0, 0}, KeyCtrlPgUp, {0, 0}},
        MoveCase{"start ctrl-left", 0x1000, {0, 0}, KeyCtrlLeft, {0, 0}},
        MoveCase{"start ctrl-right", 0x1000, {0, 0}, KeyCtrlRight, {0, 0}},
        // The end: the last byte, the end-of-file position after it.
        MoveCase{"end down", 0x1000, {0xFFF, 0xE90}, KeyDown, {0xFFF, 0xE90}},
        MoveCase{"end right to end-of-file row", 0x1000, {0xFFF, 0xE90}, KeyRight, {0x1000, 0xEA0}},
        MoveCase{"end pgdn", 0x1000, {0xFFF, 0xE90}, KeyPgDn, {0xFFF, 0xE90}},
        MoveCase{"end ctrl-pgdn", 0x1000, {0xFFF, 0xE90}, KeyCtrlPgDn, {0xFFF, 0xE90}},
        MoveCase{"end pgup", 0x1000, {0xFFF, 0xE90}, KeyPgUp, {0xE8F, 0xD20}},
        MoveCase{"ctrl-end", 0x1000, {0x10, 0}, KeyCtrlEnd, {0xFFF, 0xE90}},
        MoveCase{"ins", 0x1000, {0x10, 0}, KeyIns, {0x1000, 0xFF0}},
        // A file shorter than a row.
        MoveCase{"short down", 5, {2, 0}, KeyDown, {2, 0}},
        MoveCase{"short pgdn", 5, {2, 0}, KeyPgDn, {2, 0}},
        MoveCase{"short pgup", 5, {4, 0}, KeyPgUp, {4, 0}},
        MoveCase{"short right to end-of-file", 5, {4, 0}, KeyRight, {5, 0}},
        MoveCase{"short right past end-of-file", 5, {5, 0}, KeyRight, {5, 0}},
        MoveCase{"short ctrl-end", 5, {2, 0}, KeyCtrlEnd, {4, 0}},
        MoveCase{"short ins", 5, {2, 0}, KeyIns, {5, 0}},
        // An empty file: only offset 0.
        MoveCase{"empty up", 0, {0, 0}, KeyUp, {0, 0}},
        MoveCase{"empty left", 0, {0, 0}, KeyLeft, {0, 0}},
        MoveCase{"empty pgdn", 0, {0, 0}, KeyPgDn, {0, 0}},
        MoveCase{"empty pgup", 0, {0, 0}, KeyPgUp, {0, 0}},
        MoveCase{"empty ctrl-pgdn", 0, {0, 0}, KeyCtrlPgDn, {0, 0}},
        MoveCase{"empty ins", 0, {0, 0}, KeyIns, {0, 0}},
        // The longest file: the screen and the row after it reach past the
        // last 32-bit offset.
        MoveCase{"big ctrl-end", Big, {0, 0}, KeyCtrlEnd, {0xFFFFFFFE, 0xFFFFFE90}},
        MoveCase{"big right to end-of-file", Big, {0xFFFFFFFE, 0xFFFFFE90}, KeyRight, {Big, 0xFFFFFE90}},
        MoveCase{"big right at end-of-file", Big, {Big, 0xFFFFFE90}, KeyRight, {Big, 0xFFFFFE90}},
        MoveCase{"big down onto last byte", Big, {0xFFFFFFEE, 0xFFFFFE90}, KeyDown, {0xFFFFFFFE, 0xFFFFFE90}},
        MoveCase{"big down at last row", Big, {0xFFFFFFFE, 0xFFFFFE90}, KeyDown, {0xFFFFFFFE, 0xFFFFFE90}},
        MoveCase{"big down scrolls", Big, {0xFFFFFFE5, 0xFFFFFE70}, KeyDown, {0xFFFFFFF5, 0xFFFFFE80}},
        MoveCase{"big pgdn at end", Big, {0xFFFFFFFE, 0xFFFFFE90}, KeyPgDn, {0xFFFFFFFE, 0xFFFFFE90}},
        MoveCase{"big pgdn into last page", Big, {0xFFFFFD05, 0xFFFFFD00}, KeyPgDn, {0xFFFFFE75, 0xFFFFFE70}},
        MoveCase{"big ctrl-pgdn at end", Big, {0xFFFFFFFE, 0xFFFFFE90}, KeyCtrlPgDn, {0xFFFFFFFE, 0xFFFFFE90}},
        MoveCase{"big home", Big, {0xFFFFFFFE, 0xFFFFFE90}, KeyHome, {0xFFFFFFF0, 0xFFFFFE90}},
        MoveCase{"big ins", Big, {0, 0}, KeyIns, {Big, 0xFFFFFFE0}},
        // A screen top off a 16-byte row (after Ctrl-Right).
        MoveCase{"shifted home realigns", 0x1000, {0x150, 0x105}, KeyHome, {0x150, 0x100}},
        MoveCase{"shifted home keeps a last-row cursor", 0x1000, {0x272, 0x105}, KeyHome, {0x272, 0x110}},
        MoveCase{"shifted up scrolls", 0x1000, {0x105, 0x105}, KeyUp, {0xF5, 0xF5}},
        MoveCase{"shifted ctrl-left", 0x1000, {0x150, 0x105}, KeyCtrlLeft, {0x150, 0x104}},
        MoveCase{"shifted ctrl-left keeps the cursor shown", 0x1000, {0x274, 0x105}, KeyCtrlLeft, {0x274, 0x105}},
        MoveCase{"shifted ctrl-right at most 15", 0x1000, {0x150, 0x10F}, KeyCtrlRight, {0x150, 0x10F}},
        MoveCase{"shifted pgup near start", 0x1000, {0x150, 0x105}, KeyPgUp, {0x10, 0x5}},
        MoveCase{"shifted pgup", 0x1000, {0x230, 0x205}, KeyPgUp, {0x1F0, 0x95}},
        MoveCase{"shifted ctrl-pgup near start", 0x1000, {0x30, 0x5}, KeyCtrlPgUp, {0x20, 0x5}},
        MoveCase{"shifted ctrl-pgdn", 0x1000, {0x105, 0x105}, KeyCtrlPgDn, {0x115, 0x115}},
        MoveCase{"shifted pgdn stops at end-of-file", 0x178, {0x12, 0x5}, KeyPgDn, {0x178, 0x175}},
        MoveCase{"shifted big pgdn at end", Big, {0xFFFFFFFE, 0xFFFFFE95}, KeyPgDn, {0xFFFFFFFE, 0xFFFFFE95}},
        MoveCase{"shifted big right", Big, {0xFFFFFFFE, 0xFFFFFE95}, KeyRight, {Big, 0xFFFFFE95}},
        MoveCase{"shifted big home", Big, {0xFFFFFFFE, 0xFFFFFE95}, KeyHome, {0xFFFFFFFE, 0xFFFFFE90}},
        MoveCase{"shifted big ctrl-left", Big, {0xFFFFFFFE, 0xFFFFFE95}, KeyCtrlLeft, {0xFFFFFFFE, 0xFFFFFE94}},
        MoveCase{"shifted big ctrl-end", Big, {0x10, 0xFFFFFE95}, KeyCtrlEnd, {0xFFFFFFFE, 0xFFFFFE90}}));

// A movement key that has nowhere to go still returns a cursor, the unchanged one, as the
// start-of-file rows show. The empty result is for keys that are not movement, which here includes
// End although Home is one.
TEST(HexMove, OtherKeysAreNotMovement) {
  for (KeyCode key : {KeyEnd, KeyF(3), KeyCode{'a'}, KeyEnter})
    EXPECT_FALSE(MoveHexCursor(Cursor(0x100, {0x10, 0}), key).has_value()) << key;
}

}  // namespace zarn::test
