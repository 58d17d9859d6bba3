// A pseudo-terminal whose master end a thread reads and drops as fast as it is written: a
// sysop's terminal that keeps up. Empty path when none can be had.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace bench {

struct DrainedTerminal {
  // `onReader` runs first on the reading thread (e.g. to pin it to a processor).
  explicit DrainedTerminal(const std::function<void()>& onReader = {});
  ~DrainedTerminal();
  DrainedTerminal(const DrainedTerminal&) = delete;
  DrainedTerminal& operator=(const DrainedTerminal&) = delete;

  std::string path;

 private:
  int master_ = -1;
  int slave_ = -1;  // held open, so the master never reads as hung up between two consoles
  std::thread reader_;
};

}  // namespace bench
