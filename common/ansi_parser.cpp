#include "common/ansi_parser.h"

namespace qvl {

AnsiAction AnsiParser::Feed(uint8_t byte) {
  AnsiAction a;
  a.kind = AnsiAction::kPrint;
  a.ch = byte;
  return a;
}

}  // namespace qvl
