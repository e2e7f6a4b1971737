#include <gtest/gtest.h>

#include <string>

#include "platform/system_info.h"

namespace zarn::test {

// The memory figures of the information screen: the peak never shows below
// the memory in use, also when the kernel's recorded peak lags behind.
TEST(SystemInfo, MemoryPeakIsNeverBelowTheCurrentUse) {
  const struct {
    const char* status;
    uint64_t current, peak;
  } cases[] = {
      {"Name:\tzarn\nVmHWM:\t    5000 kB\nVmRSS:\t    3000 kB\n", 3000 * 1024, 5000 * 1024},
      {"VmHWM:\t    2000 kB\nVmRSS:\t    3000 kB\n", 3000 * 1024, 3000 * 1024},
      {"VmRSS:\t    3000 kB", 3000 * 1024, 3000 * 1024},
      {"Name:\tzarn\n", 0, 0},
  };
  for (const auto& c : cases) {
    sysinfo::MemoryUse m = sysinfo::ParseMemoryUse(c.status);
    EXPECT_EQ(m.current, c.current) << c.status;
    EXPECT_EQ(m.peak, c.peak) << c.status;
  }
  sysinfo::MemoryUse now = sysinfo::ReadMemoryUse();
  EXPECT_GT(now.current, 0u);
  EXPECT_GE(now.peak, now.current);
}

}  // namespace zarn::test
