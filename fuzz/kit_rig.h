// A door kit for the fuzz targets: a clock whose waits and sleeps take no time, a local
// keyboard that types the given keys and then Enter for ever, and a scratch directory kept
// for the whole run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "doorkit/kit.h"
#include "doorkit/status_bar.h"
#include "host/fake/map_env.h"
#include "host/headless_console.h"

namespace fuzzrig {

// Time stands at 09:05 on a Monday; waits and sleeps only move the millisecond count.
class InstantClock final : public host::Clock {
 public:
  host::LocalTime Now() const override { return {1994, 3, 7, 9, 5, 30, 1}; }
  int64_t Ms() const override { return ms_; }
  void Sleep(int ms) override { ms_ += ms; }
  int64_t MsToNextMinute() const override { return 30000; }

 protected:
  host::Blocked Block(std::span<host::WaitSlot> /*slots*/, int timeoutMs) override {
    ms_ += timeoutMs;
    return host::Blocked::TimedOut;
  }

 private:
  int64_t ms_ = 0;
};

class Keyboard final : public host::HeadlessConsole {
 public:
  explicit Keyboard(std::string_view keys) : keys_(keys.begin(), keys.end()) {}
  bool Ready() override { return true; }
  bool KeyReady() override { return true; }
  uint8_t ReadKey() override {
    if (keys_.empty()) return 13;
    const auto key = static_cast<uint8_t>(keys_.front());
    keys_.pop_front();
    return key;
  }
  void FinalLine(std::string_view) override {}

 private:
  std::deque<char> keys_;
};

struct Rig {
  InstantClock clock;
  host::MapEnv env;  // no variables: paths are taken as they are
  Keyboard console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, console, screen};
  explicit Rig(std::string_view keys) : console(keys) {
    kit::KitStartup(k);
    k.Hooks.DrawStatusBar = kit::DrawStatusBar;  // (the caller information screen is slow)
    k.State.LastMinuteStamp = 9 * 60 + 5;        // no minute is due
  }
};

// A directory of its own under $TMPDIR for the process, removed as it exits.
inline const std::string& ScratchDir() {
  struct Dir {
    std::string path;
    Dir() {
      const char* tmp = std::getenv("TMPDIR");
      path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvl-fuzz-XXXXXX";
      if (!mkdtemp(path.data())) std::abort();
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;  // under TMPDIR: the drop files are replaced with fsync each time
  return dir.path;
}

// The scratch directory, emptied of what the last input left there.
inline const std::string& EmptyScratchDir() {
  const std::string& dir = ScratchDir();
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    std::filesystem::remove(entry.path());
  return dir;
}

// A finding: stops the fuzzer on the input.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

}  // namespace fuzzrig
