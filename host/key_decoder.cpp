#include "host/key_decoder.h"

namespace host {

void KeyDecoder::Feed(uint8_t byte) { keys.push_back(byte); }
void KeyDecoder::Timeout() {}
void KeyDecoder::Decode(bool) {}
bool KeyDecoder::DecodeEscape(bool) { return false; }
bool KeyDecoder::DecodeUtf8(bool) { return false; }
void KeyDecoder::Extended(uint8_t scan) {
  keys.push_back(0);
  keys.push_back(scan);
}
void KeyDecoder::AltKey(uint8_t) {}
uint8_t AltScanCode(uint8_t) { return 0; }

}  // namespace host
