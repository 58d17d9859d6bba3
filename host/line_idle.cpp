#include <utility>

#include "host/line_kinds.h"

namespace host {

namespace {

// Nothing on the line: every status says "no byte, no carrier, all sent"; output vanishes.
class IdleLine final : public Line {
 public:
  explicit IdleLine(bool driver, std::optional<std::string> fault = std::nullopt)
      : driver_(driver), fault_(std::move(fault)) {}
  int WaitFd() const override { return -1; }
  bool Ready() override { return false; }
  bool Activate() override { return driver_; }
  void Deactivate() override {}
  bool CharReady() override { return false; }
  bool CarrierPresent() override { return false; }
  bool OutputEmpty() override { return true; }
  LineState Status() override { return {false, false, driver_}; }
  LineState CachedStatus() const override { return {false, false, driver_}; }
  uint8_t ReceiveChar() override { return 0; }
  void SendChar(uint8_t) override {}
  void Send(std::string_view) override {}
  void Flush() override {}
  void SetSendWait(SendWait) override {}
  void SetDtr(bool) override {}
  bool UsesControllingTerminal() const override { return false; }
  std::optional<std::string> Fault() const override { return fault_; }

 private:
  bool driver_;
  std::optional<std::string> fault_;
};

}  // namespace

std::unique_ptr<Line> MakeIdleLine(bool driver) { return std::make_unique<IdleLine>(driver); }

std::unique_ptr<Line> MakeUnusableLine(std::string reason) {
  return std::make_unique<IdleLine>(false, std::move(reason));
}

}  // namespace host
