// sources: src/platform/terminal/key_decoder.cpp src/platform/terminal/key_tables.cpp src/platform/terminal/codepage.cpp src/platform/terminal/mouse_report.cpp
//
// The key decoder on any byte stream: never crashes, every key event has a
// code, every mouse event a cell on the screen, nothing stays pending after the timeout, and the events are the same
// whether the bytes come at once, split at any point, or one at a time.
//
// Input layout: byte 0 options (bit 0 UTF-8, bit 1 rxvt function keys),
// bytes 1-2 the split point, the rest the terminal's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

using zarn::KeyEvent;
using zarn::term::KeyDecoder;
using zarn::term::KeyDecoderOptions;

void Drain(KeyDecoder& d, std::vector<KeyEvent>& out) {
  KeyEvent e;
  while (d.Next(e)) {
    if (e.kind == KeyEvent::Kind::Key && e.code == 0) std::abort();
    if (e.kind == KeyEvent::Kind::Mouse && (e.mouse.row < 0 || e.mouse.col < 0)) std::abort();
    out.push_back(e);
  }
}

std::vector<KeyEvent> Run(KeyDecoderOptions options, const uint8_t* data, size_t size, size_t step) {
  KeyDecoder d(options);
  std::vector<KeyEvent> out;
  for (size_t pos = 0; pos < size;) {
    const size_t n = step == 0 ? size - pos : (pos < step ? step - pos : size - pos);
    d.Feed(data + pos, n);
    Drain(d, out);
    pos += n;
  }
  d.ResolveTimeout();
  Drain(d, out);
  if (d.Pending()) std::abort();
  return out;
}

bool Same(const std::vector<KeyEvent>& a, const std::vector<KeyEvent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].code != b[i].code || a[i].shiftState != b[i].shiftState ||
        a[i].text != b[i].text || a[i].mouse != b[i].mouse)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const KeyDecoderOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0};
  const size_t split = static_cast<size_t>(data[1]) | (static_cast<size_t>(data[2]) << 8);
  data += 3;
  size -= 3;
  // Stay below the queue's capacity so that no event is dropped in one run
  // and kept in another.
  if (size > KeyDecoder().Room()) size = KeyDecoder().Room();
  const std::vector<KeyEvent> whole = Run(options, data, size, 0);
  const size_t at = size == 0 ? 0 : split % (size + 1);
  if (!Same(whole, Run(options, data, size, at))) std::abort();
  // One byte at a time.
  KeyDecoder d(options);
  std::vector<KeyEvent> bytes;
  for (size_t i = 0; i < size; ++i) {
    d.Feed(data + i, 1);
    Drain(d, bytes);
  }
  d.ResolveTimeout();
  Drain(d, bytes);
  if (!Same(whole, bytes)) std::abort();
  return 0;
}
