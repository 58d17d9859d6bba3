#include "host/csi_params.h"

namespace host {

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

}  // namespace host
