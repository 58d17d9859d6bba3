#include "doorkit/fossil.h"

#include <utility>

#include "doorkit/input.h"
#include "doorkit/kit_text.h"

namespace kit {

namespace {

// The line for `ComPort`, opened on first use (and again if the port number changed).
host::Line& PortLine(Kit& k) {
  const int port = k.State.ComPort;
  if (!k.Port || k.PortNumber != port) {
    if (k.Port) k.Port->Deactivate();
    k.Port = k.OpenPort ? k.OpenPort(port)
                        : host::OpenPortValue(
                              CallerPortSetting(k.Env, port, k.State.DropLine).Value, k.KeyTrace);
    if (!k.Port) k.Port = host::MakeIdleLine(false);
    k.Port->SetSendWait([&k](const host::SendStall& stall) { return WaitToSend(k, stall); });
    k.Port->SetPacing(k.State.OutBuffered ? host::Pacing::Fossil : host::Pacing::Empty);
    k.PortNumber = port;
  }
  return *k.Port;
}

uint16_t& StatusSlot(Kit& k) { return k.State.LineStatus[k.State.ComPort & 3]; }

// The driver's status word for the line's status.
uint16_t StatusWord(const host::LineState& line) {
  return static_cast<uint16_t>((line.received ? kStatusCharReady : 0) |
                               (line.carrier ? kStatusCarrier : 0) |
                               (line.outputEmpty ? kStatusOutputEmpty : 0));
}

}  // namespace

PortSetting CallerPortSetting(const host::Env& env, int port, const std::string& dropLine) {
  PortSetting p;
  p.Source = "QVL_COM" + std::to_string(port + 1);
  p.Value = env.Get(p.Source).value_or("");
  if (p.Value.empty() && port == 0 && !dropLine.empty()) {
    p.Source = "DOOR32.SYS line 2";
    p.Value = dropLine;
  }
  return p;
}

bool InitFossil(Kit& k) {
  k.State.FossilPresent = false;
  k.State.FossilPresent = PortLine(k).Activate();
  return k.State.FossilPresent;
}

std::optional<PortFault> PortFaultOf(Kit& k) {
  auto reason = PortLine(k).Fault();
  if (!reason) return std::nullopt;
  return PortFault{CallerPortSetting(k.Env, k.State.ComPort, k.State.DropLine), std::move(*reason)};
}

void DeinitFossil(Kit& k) {
  PortLine(k).Deactivate();
  k.State.FossilPresent = false;
}

bool CharReady(Kit& k) {
  const uint16_t status = StatusWord(PortLine(k).Status());
  StatusSlot(k) = status;
  return (status & kStatusCharReady) != 0;
}

bool CarrierPresent(Kit& k) { return PortLine(k).CarrierPresent(); }

bool OutputEmpty(Kit& k) { return PortLine(k).OutputEmpty(); }

uint8_t ReceiveChar(Kit& k) { return PortLine(k).ReceiveChar(); }

std::string_view ReceivedAhead(Kit& k) { return PortLine(k).Received(); }

void TakeReceived(Kit& k, size_t index) { PortLine(k).TakeReceived(index); }

void SendChar(Kit& k, uint8_t ch) {
  host::Line& line = PortLine(k);
  // Unbuffered, the transmit buffer drains first: the line waits for that itself (through
  // WaitToSend), and a line that cannot drain has lost its carrier. A byte sent from within
  // that wait (the inactivity bell) joins the bytes already pending.
  if (!k.State.OutBuffered) line.OutputEmpty();
  line.SendChar(ch);
  if (!k.State.OutBuffered) line.Flush();
  StatusSlot(k) = StatusWord(line.CachedStatus());
}

void SendText(Kit& k, std::string_view bytes) {
  host::Line& line = PortLine(k);
  line.Send(bytes);
  if (!k.State.OutBuffered && !bytes.empty() && bytes.back() == '\n') line.Flush();
  StatusSlot(k) = StatusWord(line.CachedStatus());
}

void SendBlock(Kit& k, std::string_view bytes) {
  host::Line& line = PortLine(k);
  // Either way the line is told that more follows: a screen's blocks come one right after
  // another, and what the kernel holds back goes before the next wait or the screen's end.
  if (k.State.OutBuffered) line.FlushPart();  // what other output left collected, on its own
  line.Send(bytes);  // unbuffered, with the start of its line when a Print left one
  line.FlushPart();
  StatusSlot(k) = StatusWord(line.CachedStatus());
}

void FlushOutput(Kit& k) { PortLine(k).Flush(); }

void RaiseDtr(Kit& k) { PortLine(k).SetDtr(true); }

void LowerDtr(Kit& k) { PortLine(k).SetDtr(false); }

void ReadOutBuffSetting(Kit& k) {
  k.State.OutBuffered = false;
  std::string value = k.Env.Get("OUTBUFF").value_or("");
  if (value.size() > 12) value.resize(12);
  if (!value.empty() && UpperString(value) == "ON") k.State.OutBuffered = true;
}

host::Waitable& LineWaitable(Kit& k) { return PortLine(k); }

bool LineHasRoom(Kit& k, size_t bytes) { return PortLine(k).HasRoom(bytes); }

host::Waitable& LineRoomWatch(Kit& k) { return PortLine(k).RoomWatch(); }

}  // namespace kit
