// Caller output figures, each printed with its target; the program exits with 1 when one is
// missed:
//  1. a 256 KB .ANS screen through ShowFile on a loopback TCP socket against writing the same
//     bytes to the socket directly in 4 KB blocks: the time until the caller has received
//     every byte, the median of many interleaved runs. The console mirrors the screen as the
//     door's does. With OUTBUFF=ON: at least 0.85 of the direct writer with a headless
//     console, at least 0.75 with the console on a terminal (a pseudo-terminal whose other
//     end is read as fast as it is written); without OUTBUFF (every line one write), headless:
//     at least 0.3;
//  2. for the record: the same with abort keys set (1 KB blocks) and with the mirror off; the
//     floors of plain writers doing what the door does without OUTBUFF (one send per line,
//     also with more-follows) and with abort keys set (1 KB blocks, a poll before each); the
//     TCP segments the screen takes. Then the writes the screen and the menu take without
//     OUTBUFF, counted as the packets of a SOCK_SEQPACKET line: at most one per line of the
//     screen, at most 20 for the menu;
//  3. bytes the door hands to the line after the caller's abort key has arrived, with and
//     without OUTBUFF: at most 1024;
//  4. processor time of a door waiting at a key prompt for 2 s: under 1% of one core.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>  // the kernel's tcp_info, with its segment counts
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/support/door_process.h"
#include "bench/support/drained_terminal.h"
#include "door/door_state.h"
#include "door/menu.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/show_file.h"
#include "host/fake/loopback.h"
#include "host/fake/map_env.h"
#include "host/forwarding_line.h"
#include "host/headless_console.h"
#include "host/line_kinds.h"
#include "host/system_clock.h"
#include "host/terminal.h"

namespace {

using bench::Clock;
using bench::Seconds;

// Forwards to the real line and counts the bytes handed to it.
class CountingLine final : public host::ForwardingLine {
 public:
  CountingLine(std::unique_ptr<host::Line> inner, std::atomic<size_t>& sent)
      : ForwardingLine(std::move(inner)), sent_(sent) {}
  void SendChar(uint8_t ch) override {
    sent_ += 1;
    inner_->SendChar(ch);
  }
  void Send(std::string_view bytes) override {
    sent_ += bytes.size();
    inner_->Send(bytes);
  }
  bool UsesControllingTerminal() const override { return false; }

 private:
  std::atomic<size_t>& sent_;
};

std::unique_ptr<host::Console> OpenConsole(const std::string& terminal) {
  if (terminal.empty()) return std::make_unique<host::HeadlessConsole>();
  auto console = host::OpenTerminalDevice(terminal);
  if (!console) {
    std::fprintf(stderr, "terminal %s unusable\n", terminal.c_str());
    std::exit(1);
  }
  return console;
}

// A door on a loopback socket (or the given one), remote, graphics, OUTBUFF=ON unless told
// otherwise; its local console headless, or on the given terminal device.
struct Door {
  host::SystemClock clock;
  host::MapEnv env;
  std::unique_ptr<host::Console> console;
  qvl::WindowUnit screen;
  kit::Kit k;
  std::atomic<size_t> sent{0};
  int caller = -1;
  int door = -1;  // the door's end of the line
  std::string dir;

  explicit Door(const std::string& dropDir, bool outBuffered = true,
                std::pair<int, int> line = {-1, -1}, const std::string& terminal = {})
      : console(OpenConsole(terminal)), k(clock, env, *console, screen), dir(dropDir) {
    if (outBuffered) env.Set("OUTBUFF", "ON");
    kit::KitStartup(k);
    std::tie(door, caller) = line.first >= 0 ? line : host::LoopbackTcpPair();
    k.OpenPort = [this](int) {
      return std::make_unique<CountingLine>(host::MakeFdLine(door, door, true, false, false), sent);
    };
    auto& s = k.State;
    s.LocalMode = false;
    s.Graphics = true;
    s.TimeLeft = 60;
    s.IdleLimit = 10;
    s.DropPath = dir + "/";
    const auto now = clock.Now();
    s.LastMinuteStamp = static_cast<uint16_t>(now.hour * 60 + now.minute);
    kit::InitFossil(k);
  }
  ~Door() { close(caller); }
};

// Reads from fd until `want` bytes arrived (or the peer closed); returns the count.
size_t Drain(int fd, size_t want) {
  std::vector<char> buf(1 << 16);
  size_t got = 0;
  while (got < want) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Keeps the calling thread on the n-th processor it may use (nothing when there are not
// that many). The door and the caller's reader each get a processor of their own, for both
// writers alike: a caller's receiving is no work of the door's machine, and the scheduler
// putting the two on one processor or not would otherwise decide the figures.
void PinToProcessor(int n) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
  for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || seen++ != n) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    return;
  }
}

// Seconds from the start of send() until a reader on callerFd, already waiting, has
// received want bytes.
double TimeToCaller(int callerFd, size_t want, const std::function<void()>& send) {
  size_t got = 0;
  Clock::time_point end{};
  std::atomic<bool> waiting{false};
  std::thread reader([&] {
    PinToProcessor(1);
    waiting = true;
    got = Drain(callerFd, want);
    end = Clock::now();
  });
  while (!waiting) std::this_thread::yield();
  const auto start = Clock::now();
  send();
  reader.join();
  if (got != want) std::fprintf(stderr, "short read: %zu of %zu bytes\n", got, want);
  return Seconds(end - start);
}

std::string AnsiScreen(size_t size) {
  std::string s;
  const char* colors[] = {"\x1b[0;1;37;40m", "\x1b[0;0;36;44m", "\x1b[1;5;33;41m"};
  int line = 0;
  while (s.size() < size) {
    s += colors[line % 3];
    s += "Line " + std::to_string(line++) + ": ";
    s += std::string(60, static_cast<char>('A' + line % 26));
    s += "\r\n";
  }
  s.resize(size);
  return s;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One figure and its target; false when it is missed.
bool Report(const char* what, double value, const char* unit, bool atLeast, double target) {
  const bool met = atLeast ? value >= target : value <= target;
  // Counts as whole numbers, ratios with enough digits that a miss never reads as the target.
  const int digits = value == static_cast<double>(static_cast<long>(value)) ? 0 : 3;
  std::printf("%s: %.*f%s (want %s %g%s)%s\n", what, digits, value, unit,
              atLeast ? ">=" : "<=", target, unit, met ? "" : "  MISSED");
  return met;
}

// The writes (packets) a door without OUTBUFF makes for `show`, on a SOCK_SEQPACKET line.
size_t WritesWithoutOutbuff(const std::string& dir, const std::function<void(Door&)>& show) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
    perror("socketpair");
    std::exit(1);
  }
  Door d(dir, false, {sv[0], sv[1]});
  size_t packets = 0;
  std::thread reader([&] {
    std::vector<char> buf(1 << 16);
    while (read(sv[1], buf.data(), buf.size()) > 0) ++packets;
  });
  show(d);
  kit::FlushOutput(d.k);
  kit::LowerDtr(d.k);  // ends the reader
  reader.join();
  return packets;
}

// TCP segments the door's end of a loopback line has sent so far.
unsigned SegmentsSent(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? info.tcpi_segs_out : 0;
}

}  // namespace

int main() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("qvl_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  {
    std::FILE* f = std::fopen((dir + "/EXITINFO.BBS").c_str(), "wb");
    const std::vector<char> rec(kit::kExitInfoSize, 0);
    std::fwrite(rec.data(), 1, rec.size(), f);
    std::fclose(f);
  }
  const size_t kSize = 256 * 1024;
  const std::string screenText = AnsiScreen(kSize);
  {
    std::FILE* f = std::fopen((dir + "/BIG.ANS").c_str(), "wb");
    std::fwrite(screenText.data(), 1, screenText.size(), f);
    std::fclose(f);
  }
  bool met = true;

  // 1, 2. Throughput, the median of many runs each, taken in turns so that a busy moment of
  // the machine falls on all of them alike.
  bench::DrainedTerminal terminal;
  if (terminal.path.empty())
    std::fprintf(stderr, "no pseudo-terminal: the terminal case is skipped\n");
  auto throughKit = [&](bool echo, bool outBuffered, bool abortable = false,
                        const std::string& tty = {}) {
    Door d(dir, outBuffered, {-1, -1}, tty);
    d.k.State.LocalEcho = echo;
    if (abortable) kit::SetAbortKeys(d.k, true, "S");
    return TimeToCaller(d.caller, kSize, [&] {
      kit::ShowFile(d.k, 0, 0, 0, "BIG", dir);
      kit::FlushOutput(d.k);
    });
  };
  // Plain writers of the same bytes: in blocks of `block` bytes, or one send per line (the
  // floor of the door without OUTBUFF); with `more`, every send but the last says that more
  // follows; with `watch`, a poll for the caller's input before each send (the floor of an
  // abort watch).
  struct Writer {
    size_t block = 4096;
    bool byLine = false, more = false, watch = false;
  };
  auto directly = [&](Writer w) {
    auto [door, caller] = host::LoopbackTcpPair();
    // The same socket options as the door's line sets.
    const int one = 1;
    setsockopt(door, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const double t = TimeToCaller(caller, kSize, [&, door = door] {
      size_t done = 0;
      while (done < kSize) {
        size_t length = std::min(w.block, kSize - done);
        const size_t lineEnd = screenText.find('\n', done);
        if (w.byLine && lineEnd != std::string::npos) length = std::min(length, lineEnd + 1 - done);
        if (w.watch) {
          pollfd p{door, POLLIN, 0};
          poll(&p, 1, 0);
        }
        const int flags = MSG_NOSIGNAL | (w.more && done + length < kSize ? MSG_MORE : 0);
        const ssize_t n = send(door, screenText.data() + done, length, flags);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    });
    close(door);
    close(caller);
    return t;
  };
  PinToProcessor(0);
  const bool onTerminal = !terminal.path.empty();
  std::vector<double> headless, onTty, unbuffered, quiet, abortable, direct, byLine, byLineMore,
      watched;
  throughKit(true, true);  // warms the caches and the file
  for (int run = 0; run < 21; ++run) {
    headless.push_back(throughKit(true, true));
    if (onTerminal) onTty.push_back(throughKit(true, true, false, terminal.path));
    unbuffered.push_back(throughKit(true, false));
    quiet.push_back(throughKit(false, true));
    abortable.push_back(throughKit(true, true, true));
    direct.push_back(directly({}));
    byLine.push_back(directly({.byLine = true}));
    byLineMore.push_back(directly({.byLine = true, .more = true}));
    watched.push_back(directly({.block = 1020, .more = true, .watch = true}));
  }
  const double mbDirect = kSize / bench::Median(direct) / 1e6;
  auto ratio = [&](const std::vector<double>& times) {
    return kSize / bench::Median(times) / 1e6 / mbDirect;
  };
  std::printf("showfile 256 KB .ANS, direct 4 KB-block writer: %.0f MB/s\n", mbDirect);
  met &= Report("  ratio, OUTBUFF=ON, headless console", ratio(headless), "", true, 0.85);
  if (onTerminal) {
    met &=
        Report("  ratio, OUTBUFF=ON, console on a drained terminal", ratio(onTty), "", true, 0.75);
  }
  met &= Report("  ratio, without OUTBUFF, headless console", ratio(unbuffered), "", true, 0.3);
  std::printf("  ratio, one send per line written directly (the floor without OUTBUFF): %.3f\n",
              ratio(byLine));
  std::printf("  ratio, the same with more-follows on all but the last: %.3f\n", ratio(byLineMore));
  std::printf("  ratio, OUTBUFF=ON, console mirror off: %.3f\n", ratio(quiet));
  std::printf("  ratio, OUTBUFF=ON, abort keys set (1 KB blocks), headless: %.3f\n",
              ratio(abortable));
  std::printf(
      "  ratio, 1 KB blocks with more-follows and a poll before each, written directly: %.3f\n",
      ratio(watched));

  // 2. Writes without OUTBUFF: the screen, and the door's menu.
  // Lines, the last one counted also without its line end.
  const auto lines = static_cast<double>(std::count(screenText.begin(), screenText.end(), '\n') +
                                         (screenText.back() != '\n' ? 1 : 0));
  const size_t screenWrites =
      WritesWithoutOutbuff(dir, [&](Door& d) { kit::ShowFile(d.k, 0, 0, 0, "BIG", dir); });
  std::printf("without OUTBUFF the 256 KB screen (%.0f lines) takes %zu writes\n", lines,
              screenWrites);
  met &= Report("  writes per line of the screen", static_cast<double>(screenWrites) / lines, "",
                false, 1.0);
  const size_t menuWrites = WritesWithoutOutbuff(dir, [&](Door& d) {
    door::Door menu(d.k);
    d.k.State.BbsName = "Sample Board";
    d.k.State.UserFirst = "ALICE";
    menu.State.SystemName = "Sample System";
    door::DrawMenu(menu);
  });
  met &= Report("  writes for the menu", static_cast<double>(menuWrites), "", false, 20);
  // The same screen on TCP: the kernel joins the writes of one screen into full segments.
  for (bool outBuffered : {false, true}) {
    Door d(dir, outBuffered);
    const unsigned before = SegmentsSent(d.door);
    TimeToCaller(d.caller, kSize, [&] {
      kit::ShowFile(d.k, 0, 0, 0, "BIG", dir);
      kit::FlushOutput(d.k);
    });
    std::printf("  TCP segments for the screen on loopback, %s: %u\n",
                outBuffered ? "OUTBUFF=ON" : "without OUTBUFF", SegmentsSent(d.door) - before);
  }

  // 3. Bytes handed to the line after the abort key arrived (worst of five runs each).
  for (const auto& [name, bytes] : {std::pair{"HUGE.ASC", std::string(8u << 20, '#')},
                                    std::pair{"HUGE.ANS", AnsiScreen(8u << 20)}}) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (const char* screen : {"HUGE.ASC", "HUGE.ANS"}) {
    for (bool outBuffered : {true, false}) {
      size_t worstAfter = 0;
      for (int run = 0; run < 5; ++run) {
        Door d(dir, outBuffered);
        kit::SetAbortKeys(d.k, true, "S");
        const int fd = d.caller;
        std::atomic<size_t> atAbort{0};
        std::thread reader([&] {
          Drain(fd, 64 * 1024);
          const char key = 'S';
          if (write(fd, &key, 1) != 1) return;
          atAbort = d.sent.load();
          std::vector<char> buf(1 << 16);
          while (read(fd, buf.data(), buf.size()) > 0) {
          }
        });
        kit::ShowFile(d.k, 0, 0, 0, screen, dir);
        kit::FlushOutput(d.k);
        const size_t total = d.sent.load();
        kit::LowerDtr(d.k);  // ends the reader
        reader.join();
        if (!d.k.State.Keys.Aborted()) std::fprintf(stderr, "abort key not seen\n");
        worstAfter = std::max(worstAfter, total - atAbort.load());
      }
      const std::string what = std::string("abort: bytes handed to the line after the key, ") +
                               screen + (outBuffered ? ", OUTBUFF=ON" : ", no OUTBUFF");
      met &= Report(what.c_str(), static_cast<double>(worstAfter), "", false, 1024);
    }
  }

  // 4. Idle processor use at a key prompt.
  {
    Door d(dir);
    const int fd = d.caller;
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const char key = 'x';
      if (write(fd, &key, 1) != 1) std::fprintf(stderr, "typist write failed\n");
    });
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    kit::GetKey(d.k);
    const double wall = Seconds(Clock::now() - t0);
    const double cpu = ThreadCpuSeconds() - cpu0;
    typist.join();
    met &= Report("idle: processor use at a key prompt", 100.0 * cpu / wall, "%", false, 1.0);
  }
  std::filesystem::remove_all(dir);
  return met ? 0 : 1;
}
