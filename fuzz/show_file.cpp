// A text screen (NAME.ANS / NAME.ASC) as a sysop could leave it: any bytes, shown to a
// caller on a line or in local mode, with the status bar, paging, abort keys and any local
// keys. Without colour and paging, the caller gets exactly what the codes say taken one at
// a time (CR and ESC take the bytes after them as the display always has), and the local
// screen is those bytes on a console stream; with them, the display only has to end.
//
// Input: flags (bit 0 graphics, 1 an .ANS file, 2 status bar, 3 a caller on a line,
// 4 personal codes, 5 abort keys, 6-7 paging: none, pause, more?), page length, record
// seed, key count n, n local keys, then the file.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "common/ansi_console.h"
#include "common/exit.h"
#include "doorkit/fossil.h"
#include "doorkit/kit_state.h"
#include "doorkit/output.h"
#include "doorkit/screen_values.h"
#include "doorkit/show_file.h"
#include "doorkit/status_bar.h"
#include "fuzz/kit_rig.h"
#include "host/errors.h"
#include "host/line_kinds.h"

namespace {

using fuzzrig::Check;

// The caller's end of the line: two pipes, and a reader that takes what the door sends as
// it arrives, as a caller does (the door paces its output against what is still unread).
struct CallerEnd {
  int toDoor[2] = {-1, -1}, fromDoor[2] = {-1, -1}, stop[2] = {-1, -1};
  std::string got;
  std::thread reader;
  CallerEnd() {
    if (pipe(toDoor) != 0 || pipe(fromDoor) != 0 || pipe(stop) != 0) std::abort();
    fcntl(fromDoor[0], F_SETFL, O_NONBLOCK);
    reader = std::thread([this] { Read(); });
  }
  ~CallerEnd() {
    Stop();
    for (int fd : {toDoor[1], fromDoor[0], stop[0], stop[1]}) close(fd);
  }
  CallerEnd(const CallerEnd&) = delete;
  CallerEnd& operator=(const CallerEnd&) = delete;
  // Everything the door sent, once it has stopped sending.
  const std::string& Received() {
    Stop();
    return got;
  }

 private:
  void Stop() {
    if (!reader.joinable()) return;
    if (write(stop[1], "x", 1) != 1) std::abort();
    reader.join();
  }
  bool Drain() {
    char buf[65536];
    ssize_t n;
    while ((n = read(fromDoor[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return n == 0;  // the door closed its end
  }
  void Read() {
    for (;;) {
      pollfd fds[2] = {{fromDoor[0], POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (Drain() || (fds[1].revents & POLLIN)) break;
    }
    Drain();
  }
};

// What the codes of a screen send when taken one at a time. `clear` is what ESC [2J
// becomes; each clear also goes into `clears` (where in the result it happened).
std::string Expected(const kit::Kit& k, std::string_view data, std::string_view clear,
                     std::vector<size_t>& clears) {
  constexpr uint8_t kCr = 13, kEsc = 27, kCtrlA = 1, kCtrlF = 6, kCtrlK = 11;
  std::string out;
  size_t i = 0;
  auto next = [&](uint8_t& b) {
    if (i >= data.size()) return false;
    b = static_cast<uint8_t>(data[i++]);
    return true;
  };
  while (i < data.size()) {
    const size_t start = i;
    uint8_t last = 0, b = 0;
    next(last);
    if (last != kCr && last != kEsc && last != kCtrlA && last != kCtrlF && last != kCtrlK) {
      out.push_back(static_cast<char>(last));
      continue;
    }
    bool taken = true;
    std::string value;
    if (last == kCr && next(b)) last = b;
    if (last == kEsc && next(b)) {
      last = b;
      if (b == '[' && next(b)) {
        last = b;
        if (b == '2' && next(b)) {
          last = b;
          if (b == 'J') {
            taken = false;
            clears.push_back(out.size());
            out += clear;
          }
        }
      }
    }
    if (last == kCtrlA) taken = false;
    if (last == kCtrlF || last == kCtrlK) {
      taken = false;
      if (next(b)) {
        value = last == kCtrlF ? kit::CtrlFValue(k, static_cast<char>(b))
                               : kit::CtrlKValue(k, static_cast<char>(b));
      }
    }
    out += std::string_view(taken ? data.substr(start, i - start) : value).substr(0, 80);
  }
  return out;
}

// The local screen those bytes leave: a clear also sets the colour back to grey.
void ExpectLocal(kit::Kit& k, std::string_view sent, const std::vector<size_t>& clears) {
  k.Ansi.Settle();  // the headless console holds bytes back until the grid is read
  fuzzrig::Keyboard console("");
  fuzzrig::InstantClock clock;
  qvl::WindowUnit w;
  qvl::InitScreen(w, console, clock);
  qvl::AnsiConsole ansi(w);
  size_t from = 0;
  for (size_t at : clears) {
    ansi.Write(sent.substr(from, at - from));
    ansi.SetAttr(0x07);
    from = at;
  }
  ansi.Write(sent.substr(from));
  for (int row = 1; row <= host::kScreenRows; ++row) {
    for (int col = 1; col <= host::kScreenCols; ++col)
      Check(w.grid.at(col, row) == k.Screen.grid.at(col, row));
  }
  Check(w.grid.cursorCol == k.Screen.grid.cursorCol && w.grid.cursorRow == k.Screen.grid.cursorRow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  const bool graphics = flags & 1, ansFile = flags & 2, statusBar = flags & 4, remote = flags & 8,
             codes = flags & 16, abortKeys = flags & 32;
  const int paging = (flags >> 6) % 3;
  const uint8_t pageLength = data[1], seed = data[2];
  const size_t keyCount = std::min<size_t>(data[3], size - 4);
  const std::string_view keys(reinterpret_cast<const char*>(data + 4), keyCount);
  const std::string_view file(reinterpret_cast<const char*>(data + 4 + keyCount),
                              size - 4 - keyCount);

  const std::string& dir = fuzzrig::EmptyScratchDir();
  fuzzrig::WriteFile(dir + (ansFile ? "/SCREEN.ANS" : "/SCREEN.ASC"), file);
  std::string rec(kit::kExitInfoSize, '\0');
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<char>(i * seed + (seed >> 3));
  fuzzrig::WriteFile(dir + "/EXITINFO.BBS", rec);

  fuzzrig::Rig rig(keys);
  kit::Kit& k = rig.k;
  kit::KitState& s = k.State;
  s.DropPath = dir + "/";
  s.UserName = "JOHN MC-DONALD";
  s.UserFirst = "JOHN";
  s.UserCity = std::string(100, 'c');  // longer than a value may be
  s.BaudText = "2400 BAUD";
  s.TimeLeft = 60;
  s.Graphics = graphics;
  s.StatusBarOn = statusBar;
  s.CodesEnabled = codes;
  s.PageLength = pageLength;
  if (abortKeys) kit::SetAbortKeys(k, seed & 1, "SP\x03");
  CallerEnd caller;
  if (remote) {
    const int in = caller.toDoor[0], out = caller.fromDoor[1];
    k.OpenPort = [in, out](int) { return host::MakeFdLine(in, out, true, false, false); };
    s.LocalMode = false;
    s.OutBuffered = seed & 2;
    kit::InitFossil(k);
  } else {
    for (int fd : {caller.toDoor[0], caller.fromDoor[1]}) close(fd);
  }

  const int textColor = paging ? 14 : 0, promptColor = paging ? 12 : 0;
  try {
    kit::ShowFile(k, textColor, paging, promptColor, "screen", dir);
    if (remote) kit::FlushOutput(k);
  } catch (const qvl::ProgramExit&) {
    return 0;  // the time or the line ran out
  }
  const bool asShown = (graphics && ansFile) || !paging;
  if (!asShown || abortKeys || (!graphics && ansFile)) return 0;

  std::vector<size_t> clears;
  const std::string clear = statusBar ? "\f" : graphics ? "\x1b[2J" : "\f";
  const std::string want = Expected(k, file, clear, clears);
  if (remote) Check(caller.Received() == want);
  if (!statusBar) ExpectLocal(k, want, clears);
  return 0;
}
