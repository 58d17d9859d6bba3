// Bytes from the local terminal: any bytes, in UTF-8 and 8-bit mode. A 0 key byte always
// announces a scan code after it, each input byte gives at most two key bytes, the timeout
// settles everything left open, and afterwards the next plain key comes out as itself.
#include <cstddef>
#include <cstdint>

#include "host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const bool utf8 : {true, false}) {
    host::KeyDecoder d(utf8);
    for (size_t i = 0; i < size; ++i) d.Feed(data[i]);
    d.Timeout();
    if (d.Pending()) __builtin_trap();
    if (d.keys.size() > 2 * size || d.mice.size() > size / 4 + 1) __builtin_trap();
    for (size_t i = 0; i < d.keys.size(); ++i) {
      if (d.keys[i] == 0 && ++i == d.keys.size()) __builtin_trap();  // a lone 0
    }
    const size_t before = d.keys.size();
    d.Feed('a');
    if (d.Pending() || d.keys.size() != before + 1 || d.keys.back() != 'a') __builtin_trap();
  }
  return 0;
}
