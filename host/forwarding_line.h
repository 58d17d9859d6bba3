// A line that passes every operation to the line below it: the base of the layers that
// change only some of them (UTF-8 for the caller's terminal, decoded keys) and of the
// counting lines of tests and benchmarks, so none of them can forget to pass one on.
#pragma once

#include <memory>
#include <utility>

#include "host/line.h"

namespace host {

class ForwardingLine : public Line {
 public:
  explicit ForwardingLine(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}

  int WaitFd() const override { return inner_->WaitFd(); }
  bool Ready() override { return inner_->Ready(); }
  bool Activate() override { return inner_->Activate(); }
  void Deactivate() override { inner_->Deactivate(); }
  bool CharReady() override { return inner_->CharReady(); }
  bool CarrierPresent() override { return inner_->CarrierPresent(); }
  bool OutputEmpty() override { return inner_->OutputEmpty(); }
  LineState Status() override { return inner_->Status(); }
  uint8_t ReceiveChar() override { return inner_->ReceiveChar(); }
  std::string_view Received() override { return inner_->Received(); }
  void TakeReceived(size_t index) override { inner_->TakeReceived(index); }
  void SendChar(uint8_t ch) override { inner_->SendChar(ch); }
  void Send(std::string_view bytes) override { inner_->Send(bytes); }
  void Flush() override { inner_->Flush(); }
  void SetSendWait(SendWait wait) override { inner_->SetSendWait(std::move(wait)); }
  void FlushPart() override { inner_->FlushPart(); }
  void SetDtr(bool raised) override { inner_->SetDtr(raised); }
  LineState CachedStatus() const override { return inner_->CachedStatus(); }
  void SetPacing(Pacing pacing) override { inner_->SetPacing(pacing); }
  bool HasRoom(size_t bytes) override { return inner_->HasRoom(bytes); }
  Waitable& RoomWatch() override { return inner_->RoomWatch(); }
  bool UsesControllingTerminal() const override { return inner_->UsesControllingTerminal(); }
  std::optional<std::string> Fault() const override { return inner_->Fault(); }

 protected:
  std::unique_ptr<Line> inner_;
};

}  // namespace host
