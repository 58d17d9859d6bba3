#include "host/csi_params.h"

#include <algorithm>

namespace host {

void CsiParams::Digit(uint8_t b) {
  if (count == 0) {
    count = 1;
    values[0] = -1;
  }
  int& p = values[static_cast<size_t>(count - 1)];
  p = std::min((p < 0 ? 0 : p) * 10 + (b - '0'), kMostValue);
}

void CsiParams::Separator() {
  if (count == 0) {
    count = 1;
    values[0] = -1;
  }
  if (count < kMost) {
    values[static_cast<size_t>(count++)] = -1;
  } else {
    unusable = true;  // more parameters than any known sequence takes
  }
}

void CsiParams::Take(uint8_t b) {
  if (unusable) return;
  if (b >= '0' && b <= '9') {
    Digit(b);
  } else if (b == ';') {
    Separator();
  } else if (b >= '<' && b <= '?' && count == 0 && mark == 0) {
    mark = static_cast<char>(b);
  } else {
    unusable = true;  // ':' sub-parameters, intermediates, a private mark further on
  }
}

size_t CsiParams::TakeNumbers(std::string_view text, size_t i) {
  for (; i < text.size() && !unusable; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b >= '0' && b <= '9') {
      Digit(b);
    } else if (b == ';') {
      Separator();
    } else {
      break;
    }
  }
  return i;
}

}  // namespace host
