// Bytes from the local terminal and from a caller's line: any bytes, in UTF-8 and 8-bit mode.
// A 0 key byte always announces a scan code after it, each input byte gives at most two key
// bytes, a caller never gives a mouse report, the timeout settles everything left open, and
// afterwards the next plain key comes out as itself.
#include <cstddef>
#include <cstdint>

#include "host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const int mode : {0, 1, 2, 3}) {
    const bool utf8 = (mode & 1) != 0;
    const auto source = mode >= 2 ? host::KeySource::kCaller : host::KeySource::kTerminal;
    host::KeyDecoder d(utf8, source);
    for (size_t i = 0; i < size; ++i) d.Feed(data[i]);
    d.Timeout();
    if (d.Pending()) __builtin_trap();
    if (d.keys.size() > 2 * size || d.mice.size() > size / 4 + 1) __builtin_trap();
    if (source == host::KeySource::kCaller && !d.mice.empty()) __builtin_trap();
    for (size_t i = 0; i < d.keys.size(); ++i) {
      if (d.keys[i] == 0 && ++i == d.keys.size()) __builtin_trap();  // a lone 0
    }
    const size_t before = d.keys.size();
    d.Feed('a');
    if (d.Pending() || d.keys.size() != before + 1 || d.keys.back() != 'a') __builtin_trap();
  }
  return 0;
}
