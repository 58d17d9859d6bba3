// The serial-driver operations on the kit's caller line (port `ComPort`). The line itself is
// a host::Line, opened through Kit::OpenPort the first time a driver call needs it. Each
// status answer is the driver's status word made of the line's status (its bits below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/kit.h"

namespace kit {

// What says which line a port is: the variable (or drop file line) and its value.
struct PortSetting {
  std::string Source;  // "QVL_COM1", or "DOOR32.SYS line 2"
  std::string Value;   // a port value as QVL_COMn takes them; empty: an idle line
};
// The setting of port 0..3: QVL_COMn when it is set and not empty; for COM1 else the line a
// DOOR32.SYS names (`dropLine`, see KitState::DropLine); else QVL_COMn as it is (idle).
PortSetting CallerPortSetting(const host::Env& env, int port, const std::string& dropLine);

// The status word's bits: a received byte is waiting, carrier detect, transmit buffer empty.
constexpr uint16_t kStatusCharReady = 1u << 8;
constexpr uint16_t kStatusCarrier = 1u << 7;
constexpr uint16_t kStatusOutputEmpty = 1u << 14;
constexpr uint16_t kFossilSignature = 0x1954;

// Activation: `FossilPresent` := the driver answered; returns it.
bool InitFossil(Kit& k);
// Why the caller's port cannot be used, when its activation failed for that reason: the
// setting that names it, its value and the reason. A port that is "none" on purpose has none.
struct PortFault {
  PortSetting Setting;
  std::string Reason;  // "descriptor 7 is not open"
};
std::optional<PortFault> PortFaultOf(Kit& k);
// Release: the line is deactivated and `FossilPresent` := false.
void DeinitFossil(Kit& k);
// Status checks; CharReady stores the status word in `LineStatus`[`ComPort`].
bool CharReady(Kit& k);
bool CarrierPresent(Kit& k);
bool OutputEmpty(Kit& k);
// One received byte; call only after CharReady was true.
uint8_t ReceiveChar(Kit& k);
// The received bytes not yet taken (what the caller typed ahead), oldest first, and
// taking one of them out; the others stay queued in their order.
std::string_view ReceivedAhead(Kit& k);
void TakeReceived(Kit& k, size_t index);
// One byte to the caller. Unbuffered (OUTBUFF not ON) it waits for the transmit buffer to
// be empty first and hands the byte to the kernel at once; with `OutBuffered` bytes are
// collected and handed over in blocks (FlushOutput before every wait).
void SendChar(Kit& k, uint8_t ch);
// The bytes of one output operation, never split. With `OutBuffered` they are collected and
// handed over in blocks; unbuffered, the bytes collected so far leave in one write when an
// operation ends a line (and before every wait), so a Print without a line end goes with
// the next line.
void SendText(Kit& k, std::string_view bytes);
// A block of a longer output, handed to the kernel at once in one write of its own (without
// OUTBUFF together with what the line's Prints left collected), telling the line that more
// follows: FlushOutput, or any wait for input, sends what the kernel holds back.
void SendBlock(Kit& k, std::string_view bytes);
// Hands every collected byte to the kernel.
void FlushOutput(Kit& k);
// DTR: lowering hangs the caller up (serial DTR drop, socket shut down).
void RaiseDtr(Kit& k);
void LowerDtr(Kit& k);
// Kit start-up step: `OutBuffered` := OUTBUFF (first 12 characters) upper-cased is "ON".
void ReadOutBuffSetting(Kit& k);
// The caller's line as a source for host::Clock::WaitUntil (opened if needed).
host::Waitable& LineWaitable(Kit& k);
// The line's output pacing (set as the line opens): without OUTBUFF the next output is handed
// over only when the kernel's queue for the line is empty, with it while the queue holds at
// most a FOSSIL's worth not yet sent. True when `bytes` may go now; the room watch is what a
// wait for that room blocks on.
bool LineHasRoom(Kit& k, size_t bytes);
host::Waitable& LineRoomWatch(Kit& k);

}  // namespace kit
