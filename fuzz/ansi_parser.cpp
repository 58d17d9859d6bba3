// The console byte stream as the parser sees it: any bytes. Scan, with the text cut in two
// anywhere, gives the actions and parameters of feeding the bytes one by one; a plain run
// is bytes that come out as themselves; the control-byte search finds the first byte
// below 32.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/ansi_parser.h"

namespace {

struct Action {
  qvl::AnsiAction::Kind kind;
  uint8_t ch, final;
  bool privateMark;
  std::vector<int> params;
  bool operator==(const Action&) const = default;
};

Action Of(const qvl::AnsiAction& a) {
  if (a.params.count < 0 || a.params.count > host::CsiParams::kMost) __builtin_trap();
  return {a.kind, a.ch, a.final, a.PrivateMark(),
          std::vector<int>(a.params.values.begin(), a.params.values.begin() + a.params.count)};
}

std::vector<Action> ByteByByte(std::string_view bytes) {
  qvl::AnsiParser p;
  std::vector<Action> out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A plain run starts here: its bytes come out as themselves.
    const size_t run = p.PlainRun(bytes.substr(i));
    if (run > bytes.size() - i) __builtin_trap();
    for (size_t j = 0; j < run; ++j) {
      const qvl::AnsiAction a = p.Feed(static_cast<uint8_t>(bytes[i + j]));
      if (a.kind != qvl::AnsiAction::kPrint || a.ch != static_cast<uint8_t>(bytes[i + j]))
        __builtin_trap();
      out.push_back(Of(a));
    }
    i += run;
    if (i == bytes.size()) break;
    const qvl::AnsiAction a = p.Feed(static_cast<uint8_t>(bytes[i]));
    if (a.kind != qvl::AnsiAction::kNone) out.push_back(Of(a));
  }
  return out;
}

std::vector<Action> Scanned(std::string_view bytes, size_t cut) {
  qvl::AnsiParser p;
  std::vector<Action> out;
  for (std::string_view part : {bytes.substr(0, cut), bytes.substr(cut)}) {
    while (!part.empty()) {
      qvl::AnsiAction::Kind kind = qvl::AnsiAction::kNone;
      const size_t n = p.Scan(part, kind);
      if (n == 0 || n > part.size()) __builtin_trap();
      if (kind == qvl::AnsiAction::kCsi) {
        out.push_back(Of(p.Sequence()));
      } else if (kind != qvl::AnsiAction::kNone) {
        out.push_back({kind, static_cast<uint8_t>(part[n - 1]), 0, false, {}});
      } else if (n != part.size()) {
        __builtin_trap();  // no action: all of it taken
      }
      part.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<Action> want = ByteByByte(bytes);
  for (const Action& a : want) {
    for (int v : a.params) {
      if (v < -1 || v > 9999) __builtin_trap();
    }
  }
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  if (Scanned(bytes, cut) != want || Scanned(bytes, size / 2) != want) __builtin_trap();

  for (size_t from = 0; from <= size; from += 1 + from / 4) {
    size_t naive = from;
    while (naive < size && data[naive] >= 32) ++naive;
    if (qvl::NextControlByte(bytes.data(), from, size) != naive) __builtin_trap();
  }
  return 0;
}
