#include "exeheader/image/address_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "exeheader/image/elf_header.h"
#include "exeheader/image_builders.h"
#include "exeheader/image/pe_header.h"

namespace zarn::test {

namespace {

constexpr std::optional<uint64_t> None = std::nullopt;

struct Probe {
  uint64_t from;
  std::optional<uint64_t> want;
};

void CheckToAddress(const AddressMap& m, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) EXPECT_EQ(m.ToAddress(p.from), p.want) << std::hex << "offset " << p.from;
}
void CheckToOffset(const AddressMap& m, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) EXPECT_EQ(m.ToOffset(p.from), p.want) << std::hex << "address " << p.from;
}

}  // namespace

TEST(AddressMap, RangesWithDifferentDistancesAndBss) {
  // Code 0x1000 bytes below its address's page offset, data much further,
  // with 0x100 bytes of .bss after its 0x10 file bytes.
  const AddressMap m({{0x1000, 0x40, 0x401000, 0x40}, {0x1040, 0x10, 0x602000, 0x110}}, 0x2000);
  CheckToAddress(m, {{0, None},
                     {0xFFF, None},
                     {0x1000, 0x401000},
                     {0x103F, 0x40103F},
                     {0x1040, 0x602000},
                     {0x104F, 0x60200F},
                     {0x1050, None},
                     {0x1FFF, None}});
  CheckToOffset(m, {{0x400FFF, None},
                    {0x401000, 0x1000},
                    {0x40103F, 0x103F},
                    {0x401040, None},  // between the ranges
                    {0x602000, 0x1040},
                    {0x60200F, 0x104F},
                    {0x602010, None},  // .bss: mapped, no file bytes
                    {0x60210F, None},
                    {0x602110, None}});
  ASSERT_NE(m.RangeAt(0x60210F), nullptr);
  EXPECT_EQ(m.RangeAt(0x60210F)->address, 0x602000u);
  EXPECT_EQ(m.RangeAt(0x602110), nullptr);
}

TEST(AddressMap, OverlapsGoToTheRangeThatStartsFirst) {
  // A and B share file bytes 0x80-0xFF; C and D share addresses 0x5080-0x50FF.
  const AddressMap m({{0, 0x100, 0x1000, 0x100},
                      {0x80, 0x100, 0x2000, 0x100},
                      {0x1000, 0x100, 0x5000, 0x100},
                      {0x3000, 0x100, 0x5080, 0x100}},
                     0x4000);
  CheckToAddress(m, {{0x90, 0x1090}, {0x100, 0x2080}, {0x17F, 0x20FF}, {0x180, None}, {0x3000, 0x5080}});
  CheckToOffset(m, {{0x2000, 0x80}, {0x5090, 0x1090}, {0x5100, 0x3080}, {0x517F, 0x30FF}, {0x5180, None}});
}

TEST(AddressMap, RangesAreCutToTheFileAndTheAddressSpace) {
  const uint64_t high = ~0ull - 0xFF;  // 256 bytes below the top of the address space
  const AddressMap m({{0x100, 0x1000, 0x10000, 0x1000},  // the file ends inside it
                      {0x200000, 0x10, 0x20000, 0x10},   // wholly past the file
                      {0x400, 0x10, 0x30000, 0},          // memory size below file size
                      {0x800, 0x1000, high, 0x1000}},     // would wrap past 2^64
                     0x900);
  CheckToOffset(m, {{0x10000, 0x100},
                    {0x107FF, 0x8FF},
                    {0x10800, None},
                    {0x20000, None},
                    {0x30000, 0x400},
                    {0x3000F, 0x40F},
                    {high, 0x800},
                    {high + 0xFE, 0x8FE}});
  CheckToAddress(m, {{0x8FF, 0x107FF}, {0x900, None}});
}

TEST(AddressMap, BranchTargetsLandInTheirOwnSection) {
  // Sections of a relocatable object all start at address 0.
  const AddressMap m({{0x40, 0x20, 0, 0x20}, {0x60, 0x10, 0, 0x10}, {0, 0, 0, 0x30}}, 0x100);
  EXPECT_EQ(m.ToOffset(0x8), 0x48u);
  EXPECT_EQ(m.ToOffsetNear(0x8, 0x65), 0x68u);   // from .data: its own byte
  EXPECT_EQ(m.ToOffsetNear(0x8, 0x41), 0x48u);   // from .text
  EXPECT_EQ(m.ToOffsetNear(0x18, 0x65), 0x58u);  // past .data's end: any section
  EXPECT_EQ(m.ToOffsetNear(0x8, 0x90), 0x48u);   // from an unmapped byte
  EXPECT_EQ(m.ToAddress(0x65), 0x5u);
  const AddressMap bss({{0x40, 0x10, 0x1000, 0x100}}, 0x100);
  EXPECT_EQ(bss.ToOffsetNear(0x1020, 0x41), None);
}

TEST(AddressMap, FromElfSegmentsOrSections) {
  ElfBuilder e;
  e.Add({.name = ".text", .flags = 6, .address = 0x401000, .data = Bytes(0x40, 0x90), .offset = 0x1000});
  e.Add({.name = ".data", .flags = 3, .address = 0x602000, .data = Bytes(0x10, 0x11), .offset = 0x1040});
  e.Add({.name = ".bss", .type = 8, .flags = 3, .address = 0x602010, .data = {}, .size = 0x100});
  e.Add({.name = ".comment", .flags = 0, .address = 0, .data = Bytes(8, 'x')});
  e.segments.push_back({.type = 6, .offset = 0x40, .address = 0x400040, .fileSize = 0x38, .memSize = 0x38});
  e.segments.push_back({.type = 1, .flags = 5, .offset = 0x1000, .address = 0x401000, .fileSize = 0x40, .memSize = 0x40});
  e.segments.push_back({.type = 1, .flags = 6, .offset = 0x1040, .address = 0x602000, .fileSize = 0x10, .memSize = 0x110});
  Bytes image = e.Build();
  MemoryImageReader r(image);
  ElfHeader h = ParseElfHeader(r);
  AddressMap m = ElfAddressMap(h, image.size());
  ASSERT_EQ(m.ranges().size(), 2u);  // only the loaded segments
  EXPECT_EQ(m.ToOffset(0x401010), 0x1010u);
  EXPECT_EQ(m.ToOffset(0x602008), 0x1048u);
  EXPECT_EQ(m.ToOffset(0x602010), None);
  EXPECT_EQ(m.ToAddress(0x40), None);  // the PHDR segment is not loaded on its own

  // Without segments (an object file) the allocated sections map.
  h.segments.clear();
  m = ElfAddressMap(h, image.size());
  ASSERT_EQ(m.ranges().size(), 3u);
  EXPECT_EQ(m.ToOffset(0x602008), 0x1048u);
  EXPECT_EQ(m.ToOffset(0x602010), None);
  EXPECT_NE(m.RangeAt(0x602010), nullptr);
  EXPECT_EQ(m.ToAddress(h.sections[4].offset), None);  // .comment is not allocated
}

TEST(AddressMap, FromPeSections) {
  PeBuilder b;
  b.sections.push_back({".text", 0x1000, 0x30, Bytes(0x30, 0xC3), 0x60000020});
  // 0x200 bytes in the file (the data padded to the file alignment), 0x2000 in memory.
  b.sections.push_back({".data", 0x3000, 0x2000, Bytes(0x10, 0x11), 0xC0000040});
  b.sections.push_back({".bss", 0x6000, 0x100, {}, 0xC0000080});
  const Bytes image = b.Build();
  MemoryImageReader r(image);
  const PeHeader h = ParsePeHeader(r, b.lfanew);
  ASSERT_EQ(h.problems.list, std::vector<std::string>{});
  const AddressMap m = PeAddressMap(h, image.size());
  CheckToOffset(m, {{0x400000, 0},                       // the headers
                    {0x400000 + 0x1FF, 0x1FF},
                    {0x400200, None},                    // the headers' memory reaches the first section
                    {0x401000, 0x200},
                    {0x40102F, 0x22F},
                    {0x401030, None},                    // past the virtual size: file padding is not shown
                    {0x403000, 0x400},
                    {0x4031FF, 0x5FF},
                    {0x403200, None},
                    {0x404FFF, None},
                    {0x406000, None}});
  CheckToAddress(m, {{0x10, 0x400010}, {0x22F, 0x40102F}, {0x230, None}, {0x5FF, 0x4031FF}, {0x600, None}});
  EXPECT_NE(m.RangeAt(0x4060FF), nullptr);
}

}  // namespace zarn::test
