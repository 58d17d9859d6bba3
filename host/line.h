// The caller's line: the serial-driver operations (activate, release, send, receive, status,
// DTR) on one port, whatever the port is on this host (QVL_COM1..QVL_COM4: idle, none, stdio,
// fd:N, fd:R,W, a device path, each optionally with telnet framing and UTF-8 for the
// caller's terminal). What the caller types arrives decoded: a character, or 0 followed by
// the PC scan code for the cursor and function keys their terminal sends as sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/env.h"

namespace host {

class EventLog;

// A send waiting while the kernel's queue to the caller is full (a caller who does not read).
struct SendStall {
  std::span<Waitable* const> sources;  // what ends the wait: room in the queue, a hang-up
  bool fresh = false;                  // the kernel took bytes since the last stall
  // True when the caller has taken bytes from the kernel's queue since the stall began
  // (the queue shrank), though perhaps too few yet to make room.
  std::function<bool()> taken;
};

// How a send waits through a stall. It returns true once it has waited (the line tries
// again) or false to give the pending bytes up (the program is ending); it may end the
// program by throwing (time over, carrier lost, a signal), the bytes not sent staying
// pending.
using SendWait = std::function<bool(const SendStall& stall)>;

// The line's status in its own terms.
struct LineState {
  bool received = false;     // a received byte is waiting
  bool carrier = false;      // the other side is still there
  bool outputEmpty = false;  // nothing waits to be sent: neither in the process nor, where
                             // the kernel tells, in the kernel's queue for the line
};

// How output is paced against the kernel's queue for the line (the driver's transmit
// buffer): not at all, handed over only when the queue is empty, or with at most
// kFossilQueue bytes in it not yet sent.
enum class Pacing : uint8_t { None, Empty, Fossil };
inline constexpr size_t kFossilQueue = 4096;

class Line : public Waitable {
 public:
  // Activation: true when a driver answered (false for a port configured as "none" or one
  // whose descriptor or device cannot be used).
  virtual bool Activate() = 0;
  virtual void Deactivate() = 0;
  // Status: a received byte is waiting / the other side is still there / every byte handed
  // to SendChar has left the process into the kernel (socket, pipe or tty queue).
  virtual bool CharReady() = 0;
  virtual bool CarrierPresent() = 0;
  virtual bool OutputEmpty() = 0;
  // The whole status in one call; never consumes input or blocks.
  virtual LineState Status() { return {CharReady(), CarrierPresent(), true}; }
  // Receive: only after CharReady() was true.
  virtual uint8_t ReceiveChar() = 0;
  // The received bytes not yet taken, oldest first (reads what has arrived, never blocks),
  // and taking one of them out of the middle; the others keep their order.
  virtual std::string_view Received() { return {}; }
  virtual void TakeReceived(size_t /*index*/) {}
  // Send: bytes are collected and handed to the kernel in blocks; OutputEmpty() or Flush()
  // hands over what is pending, waiting through the SendWait while the kernel takes nothing
  // (without one: for room, or until an ending signal). A send never blocks in the kernel.
  // A broken connection on send is a lost carrier.
  virtual void SendChar(uint8_t ch) = 0;
  virtual void Send(std::string_view bytes) = 0;
  virtual void Flush() = 0;
  // The wait of a send whose queue is full (see SendWait); a line that never waits to send
  // ignores it.
  virtual void SetSendWait(SendWait wait) = 0;
  // Hands what is pending to the kernel now, as Flush() does, saying that more follows at
  // once: a TCP socket may then hold a partial segment back until the next Flush().
  virtual void FlushPart() { Flush(); }
  // DTR: lowering hangs the call up (a serial device drops DTR, a socket is shut down).
  virtual void SetDtr(bool raised) = 0;
  // The status from what the line already knows, without a system call (the answer stored
  // after a send).
  virtual LineState CachedStatus() const { return {false, true, true}; }
  // Output pacing (none until set). Lines whose kernel cannot tell the queue's size, or
  // cannot wake a writer when it shrinks, keep to none whatever is asked.
  virtual void SetPacing(Pacing /*pacing*/) {}
  // True when `bytes` more may be handed over now under the pacing.
  virtual bool HasRoom(size_t /*bytes*/) { return true; }
  // What a wait for that room blocks on: ready when the queue may have shrunk enough for the
  // bytes last asked about in HasRoom. Never null.
  virtual Waitable& RoomWatch() { return *this; }
  // True when this port is the process's controlling terminal or its standard streams,
  // so the local console must not use that terminal.
  virtual bool UsesControllingTerminal() const = 0;
  // Why the port's value cannot be used ("descriptor 7 is not open"), set on a port that is
  // misconfigured or unusable (its activation fails); a port that is "none" on purpose, or
  // that works, has none.
  virtual std::optional<std::string> Fault() const { return std::nullopt; }
};

// Notes which descriptors the port values name (fd:N, fd:R,W, stdio) were open when the
// program started. Called before the program opens anything of its own: from then on a
// named descriptor that was not open then is "not open", even when the program has since
// opened one of its own under that number (its system log, its signal pipe).
void NoteInheritedDescriptors(const std::vector<std::string>& portValues);

// The line for port 0..3 (COM1..COM4) as the environment defines it.
std::unique_ptr<Line> OpenPort(int port, const Env& env);
// The line a port value describes (the forms of QVL_COMn). With a keyTrace, the caller's
// bytes, the keys they make and the sequences dropped are recorded there (host/line_keys.h).
std::unique_ptr<Line> OpenPortValue(std::string_view value, EventLog* keyTrace = nullptr);

// An idle line (`driver` true: activation answers, nothing ever arrives, no carrier) or a
// port without a driver (`driver` false: activation fails).
std::unique_ptr<Line> MakeIdleLine(bool driver);
// A port without a driver because its value cannot be used; Fault() is `reason`.
std::unique_ptr<Line> MakeUnusableLine(std::string reason);

}  // namespace host
