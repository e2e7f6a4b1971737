#include <gtest/gtest.h>

#include <string>

#include "program/status_line.h"
#include "program/version.h"
#include "support/harness.h"
#include "support/large_file.h"

namespace zarn::test {

// The file length shows whole, right-aligned before the blank that parts the
// field from the banner, however many digits it has; lengths of up to 8
// digits keep the offset in columns 29-36, longer ones move it left.
TEST(StatusField, EveryLengthShowsWholeBesideTheBanner) {
  const uint64_t lengths[] = {100, 99999999, 123456789, 1234567890, LargestFile};
  for (uint64_t length : lengths) {
    Scenario s;
    s.Open(WriteSparse(s.dir, "f.bin", length));
    Program& p = s.p();
    p.ViewMode = ModeHex;
    p.pos.current = 0x1234;
    ShowStatus(p, "16");
    const std::string row = s.Row(0);
    const std::string digits = std::to_string(length);
    SCOPED_TRACE(digits);
    EXPECT_EQ(row.substr(60, 20), Banner);
    EXPECT_EQ(row[59], ' ');
    EXPECT_EQ(row.substr(59 - digits.size(), digits.size()), digits);
    EXPECT_EQ(row[58 - digits.size()], ' ');
    const int col = StatusOffsetColumn(p);
    EXPECT_EQ(col, digits.size() <= 8 ? 29 : 37 - static_cast<int>(digits.size()));
    EXPECT_EQ(row.substr(col - 1, 22), " 00001234  16 --------");
  }
}

}  // namespace zarn::test
