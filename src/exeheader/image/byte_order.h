// Fields of on-disk records in either byte order, read from byte buffers
// (never by copying a struct's memory).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {

inline uint16_t Load16(const uint8_t* p, bool big) {
  return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t Load32(const uint8_t* p, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{p[big ? 3 - i : i]} << (8 * i);
  return v;
}
inline uint64_t Load64(const uint8_t* p, bool big) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[big ? 7 - i : i]} << (8 * i);
  return v;
}

// A cursor over one record: fields are taken in order, each in the record's
// byte order; `Word` is 4 bytes in 32-bit files and 8 in 64-bit ones.
class FieldCursor {
 public:
  FieldCursor(const uint8_t* p, bool big, bool wide) : p_(p), big_(big), wide_(wide) {}
  uint8_t U8() { return *p_++; }
  uint16_t U16() { return Step(Load16(p_, big_), 2); }
  uint32_t U32() { return Step(Load32(p_, big_), 4); }
  uint64_t U64() { return Step(Load64(p_, big_), 8); }
  uint64_t Word() { return wide_ ? U64() : U32(); }
  void Skip(size_t n) { p_ += n; }

 private:
  template <typename T>
  T Step(T v, size_t n) {
    p_ += n;
    return v;
  }
  const uint8_t* p_;
  bool big_, wide_;
};

}  // namespace zarn
