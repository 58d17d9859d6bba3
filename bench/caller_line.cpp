// The caller's line as callers meet it: the real qvldoor on a board, the screen chosen with A
// at the menu (so its abort keys are set). Each figure is printed beside its target; the
// program exits with 1 when one is missed.
//  1. a slow caller (TCP, 16 KB receive buffer set before connecting, reading 100 KB/s)
//     presses S after 20 KB of a 1 MB .ANS: the bytes received after the key, up to the menu
//     drawn again: at most 24 KB with OUTBUFF=ON, 20 KB without (printed with the part the
//     caller's own buffer held at the key); the same on a pty whose master the caller reads;
//  2. a fast caller: a 256 KB .ANS from the key A until its last byte has arrived, against a
//     plain writer of the same bytes in 4 KB blocks on the same kind of line (TCP loopback,
//     a unix socket pair), medians of 21 interleaved runs: OUTBUFF=ON at least 0.85 headless
//     and at least 0.75 with the console on a pseudo-terminal read as fast as it is written;
//     without OUTBUFF at least 0.02, beside a plain writer keeping the same rule (a line,
//     then a wait until the kernel has sent it);
//  3. the door's processor time per 256 KB screen, OUTBUFF=ON headless on TCP (the screen
//     chosen with A less the same menu answer without one, S): at most 1.3 times that of a
//     writer of 1 KB blocks with a poll before each;
//  4. the first bytes of a screen leave before the door has tokenised its first 64 KB: in
//     the kit, a screen whose code for the minutes left sits at 64 KB, the minutes changed
//     by the line as the screen's first bytes reach it; the caller must see the change;
//  5. a headless console nobody views costs at most a tenth of the kit's processor time for
//     a 256 KB screen on TCP, the door's line in 3 (the same screen with the local echo
//     off, in this process); printed too on a socket pair.
// QVL_BENCH_PROFILE=N runs only the door's OUTBUFF=ON headless screen N times, for a
// profiler (QVL_BENCH_LINE=unix: on a socket pair; QVL_BENCH_PLAIN=1: the plain writer;
// QVL_BENCH_CONSOLE=1: with the console on a drained terminal; QVL_BENCH_SHARE=1: the
// console's share, N times).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/door_process.h"
#include "bench/support/drained_terminal.h"
#include "doorkit/fossil.h"
#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/show_file.h"
#include "host/fake/map_env.h"
#include "host/files.h"
#include "host/forwarding_line.h"
#include "host/headless_console.h"
#include "host/line_kinds.h"
#include "host/system_clock.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr std::string_view kPrompt = "Enter your choice: ";
constexpr std::string_view kScreenEnd = "-- end of the screen --\r\n";
constexpr int kRuns = 21;

// A colour screen of about `size` bytes, without form feeds or clears, ending in kScreenEnd.
std::string ColourScreen(size_t size) {
  std::string s;
  for (int line = 0; s.size() + kScreenEnd.size() < size; ++line) {
    s += "\x1b[0;1;3" + std::to_string(line % 8) + ";40mLine " + std::to_string(line) + ": ";
    s += std::string(60, static_cast<char>('A' + line % 26));
    s += "\r\n";
  }
  s += kScreenEnd;
  return s;
}

bool Report(const std::string& what, double value, bool atLeast, double target) {
  const bool met = atLeast ? value >= target : value <= target;
  const int digits = value == static_cast<double>(static_cast<long>(value)) ? 0 : 3;
  std::printf("%s: %.*f (want %s %g)%s\n", what.c_str(), digits, value,
              atLeast ? ">=" : "<=", target, met ? "" : "  MISSED");
  return met;
}

int Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// A loopback TCP connection {door's end, caller's end}; the caller's receive buffer is set
// before it connects when rcvbuf > 0.
std::pair<int, int> TcpPair(int rcvbuf = 0) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    perror("listen");
    std::exit(2);
  }
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf > 0) setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  if (connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    perror("connect");
    std::exit(2);
  }
  const int door = accept(listener, nullptr, nullptr);
  close(listener);
  return {door, caller};
}

std::pair<int, int> UnixPair() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    perror("socketpair");
    std::exit(2);
  }
  return {sv[0], sv[1]};
}

// The processors the benchmark started with. The door (or a plain writer), the caller and
// the sysop's terminal each get one of them, so the scheduler putting two of them on one
// processor does not decide the figures. Read once at the start: a thread or a door started
// after the caller has pinned itself inherits the caller's single processor.
const cpu_set_t& StartingProcessors() {
  static const cpu_set_t allowed = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
    return set;
  }();
  return allowed;
}

// The n-th of them as a set of one; false when there are fewer than three.
bool Processor(int n, cpu_set_t& one) {
  const cpu_set_t& allowed = StartingProcessors();
  if (CPU_COUNT(&allowed) < 3) return false;
  for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || seen++ != n) continue;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return true;
  }
  return false;
}

enum Place { kWriterPlace = 0, kCallerPlace = 1, kTerminalPlace = 2 };

void PinToProcessor(int n) {
  cpu_set_t one;
  if (Processor(n, one)) pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

void PinProcess(pid_t pid, int n) {
  cpu_set_t one;
  if (Processor(n, one)) sched_setaffinity(pid, sizeof one, &one);
}

// The caller's side of one door run: reads what the door sends.
class Caller {
 public:
  explicit Caller(int fd) : fd_(fd) {}
  // Reads until `text` has come after what earlier calls found (true), or the line closed;
  // `rate` > 0 reads that many bytes a second at most; `keyAt`: once that many bytes more
  // came, `key` is typed.
  bool ReadUntil(std::string_view text, double rate = 0, size_t keyAt = 0, char key = 0) {
    const size_t start = Total();
    const auto began = Clock::now();
    std::vector<char> buf(1 << 16);
    for (;;) {
      if (const size_t at = seen_.find(text, pos_); at != std::string::npos) {
        pos_ = at + text.size();
        return true;
      }
      // No match starts before the last text.size() - 1 bytes.
      pos_ = std::max(pos_, seen_.size() + 1 - std::min(seen_.size() + 1, text.size()));
      if (tailOnly_) Forget();
      size_t want = buf.size();
      if (rate > 0) {
        const double allowed =
            Seconds(Clock::now() - began) * rate - static_cast<double>(Total() - start);
        if (allowed < 1) {
          usleep(2000);
          continue;
        }
        want = std::min<size_t>(1024, static_cast<size_t>(allowed));
      }
      const ssize_t n = read(fd_, buf.data(), want);
      if (n <= 0) return false;
      if (firstByte_ == Clock::time_point{}) firstByte_ = Clock::now();
      if (firstBlock_ == Clock::time_point{} && Total() - start > 1024) firstBlock_ = Clock::now();
      seen_.append(buf.data(), static_cast<size_t>(n));
      if (key != 0 && keyAt_ == std::string::npos && Total() - start >= keyAt) {
        Type(key);
        keyAt_ = Total();
        heldAtKey_ = Unread(fd_);
      }
    }
  }
  // From now on only what a search still needs is kept, as a plain reader keeps nothing: a
  // fast caller's screens are not looked at, and a growing record of them would cost the
  // caller a fresh page every 4 KB.
  void KeepTailOnly() { tailOnly_ = true; }
  void Type(char key) {
    if (write(fd_, &key, 1) != 1) perror("write");
  }
  void StartTiming() { firstByte_ = firstBlock_ = {}; }
  Clock::time_point FirstByte() const { return firstByte_; }
  // When more than 1 KB had come (a screen's first block).
  Clock::time_point FirstBlock() const { return firstBlock_; }
  // Everything received (unless KeepTailOnly).
  const std::string& Seen() const { return seen_; }
  size_t KeyAt() const { return keyAt_; }
  int HeldAtKey() const { return heldAtKey_; }
  int Fd() const { return fd_; }

 private:
  size_t Total() const { return forgotten_ + seen_.size(); }
  // Drops what is before the place the next search starts.
  void Forget() {
    seen_.erase(0, pos_);
    forgotten_ += pos_;
    pos_ = 0;
  }

  int fd_;
  std::string seen_;
  size_t pos_ = 0;        // where the next text is looked for in seen_
  size_t forgotten_ = 0;  // bytes received before seen_[0]
  bool tailOnly_ = false;
  Clock::time_point firstByte_{}, firstBlock_{};
  size_t keyAt_ = std::string::npos;
  int heldAtKey_ = 0;
};

// One qvldoor on its own board with the caller on `line` {door's end, caller's end}.
struct Door {
  bench::RemoteBoard board;
  pid_t pid = -1;
  Caller caller;
  Door(const std::string& program, const std::string& root, const std::string& screen,
       std::pair<int, int> line, bool outBuffered, const std::string& console = {},
       const std::string& com1 = {})
      : board(bench::WriteRemoteBoard(root)), caller(line.second) {
    host::WriteFileAtomic(board.node + "/DISCLAIM.ANS", screen);
    host::WriteFileAtomic(board.node + "/DISCLAIM.ASC", screen);
    std::vector<std::string> extra;
    if (outBuffered) extra.push_back("OUTBUFF=ON");
    for (auto& e : board.environ) {
      if (!console.empty() && e.rfind("QVL_CONSOLE=", 0) == 0) e = "QVL_CONSOLE=" + console;
      if (!com1.empty() && e.rfind("QVL_COM1=", 0) == 0) e = "QVL_COM1=" + com1;
    }
    pid = bench::StartDoor(program, board, line.first, extra);
    PinProcess(pid, kWriterPlace);
    caller.ReadUntil(kPrompt);
  }
  ~Door() {
    kill(pid, SIGTERM);
    bench::Reap(pid);
    close(caller.Fd());
    std::filesystem::remove_all(board.root);
  }
  // The screen through the menu: seconds from the key to its last byte.
  double ShowScreen() {
    caller.KeepTailOnly();
    caller.StartTiming();
    const auto t0 = Clock::now();
    caller.Type('a');
    if (!caller.ReadUntil(kScreenEnd)) {
      std::fprintf(stderr, "the door closed the line (exit code %d)\n", bench::Reap(pid));
      std::exit(2);
    }
    const double s = Seconds(Clock::now() - t0);
    firstByteSeconds = Seconds(caller.FirstByte() - t0);
    firstBlockSeconds = Seconds(caller.FirstBlock() - t0);
    caller.ReadUntil(kPrompt);
    return s;
  }
  // The menu drawn again (S), as after every screen: the door's processor time for it.
  double MenuCpuSeconds() {
    const long long cpu0 = bench::CpuNs(pid);
    caller.Type('s');
    caller.ReadUntil(kPrompt);
    return static_cast<double>(bench::CpuNs(pid) - cpu0) / 1e9;
  }
  double firstByteSeconds = 0, firstBlockSeconds = 0;
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A plain writer of the screen on a fresh line of the kind, started by the caller's key as
// the door's screen is: blocks of `block` bytes, or with byLine one line at a time, each
// after the kernel has sent the one before (TCP: no unsent byte, woken by
// TCP_NOTSENT_LOWAT); with watch, a poll for input before each block. Seconds from the key
// until the caller has every byte, and the writer's processor time in cpu.
double PlainWriter(const std::string& screen, const std::function<std::pair<int, int>()>& make,
                   size_t block, bool byLine, bool watch, double* cpu = nullptr) {
  auto [door, caller] = make();
  const int one = 1;
  setsockopt(door, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (byLine) setsockopt(door, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &one, sizeof one);
  std::atomic<bool> waiting{false};
  std::thread writer([&, fd = door] {
    PinToProcessor(kWriterPlace);
    waiting = true;
    char key = 0;
    if (read(fd, &key, 1) != 1) return;  // the caller's key, as the door waits for it
    const double cpu0 = ThreadCpuSeconds();
    for (size_t done = 0; done < screen.size();) {
      size_t length = std::min(block, screen.size() - done);
      if (byLine) {
        length = std::min(length, screen.find('\n', done) + 1 - done);
        int unsent = 1;
        while (ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0) {
          pollfd p{fd, POLLOUT, 0};
          poll(&p, 1, -1);
        }
      }
      if (watch) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 0);
      }
      const ssize_t n = write(fd, screen.data() + done, length);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (cpu) *cpu = ThreadCpuSeconds() - cpu0;
  });
  std::vector<char> buf(1 << 16);
  size_t got = 0;
  while (!waiting) std::this_thread::yield();
  usleep(1000);  // the writer is asleep in its read, as the door is at its prompt
  const auto start = Clock::now();
  if (write(caller, "a", 1) != 1) perror("write");
  while (got < screen.size()) {
    const ssize_t n = read(caller, buf.data(), buf.size());
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const Clock::time_point end = Clock::now();
  writer.join();
  close(door);
  close(caller);
  return Seconds(end - start);
}

// 1. The slow caller's abort; true when within the target.
bool SlowCaller(const std::string& program, const std::string& root, const std::string& screen,
                bool outBuffered, bool onPty) {
  std::pair<int, int> line;
  std::string com1;
  int slave = -1;
  if (onPty) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return true;
    com1 = ptsname(master);
    slave = open(com1.c_str(), O_RDWR | O_NOCTTY);  // open till the door has its own
    line = {dup(slave), master};
  } else {
    line = TcpPair(16384);
  }
  Door d(program, root, screen, line, outBuffered, {}, com1);
  if (slave >= 0) close(slave);
  d.caller.Type('a');
  d.caller.ReadUntil(kPrompt, 100 * 1024, 20 * 1024, 's');
  const size_t menu = d.caller.Seen().find('\f', d.caller.KeyAt());
  const double after = static_cast<double>(menu - d.caller.KeyAt());
  const double target = outBuffered ? 24 * 1024 : 20 * 1024;
  const std::string what = std::string("slow caller on ") + (onPty ? "a pty" : "TCP") + ", " +
                           (outBuffered ? "OUTBUFF=ON" : "without OUTBUFF") +
                           ": bytes after the abort key (" + std::to_string(d.caller.HeldAtKey()) +
                           " of them held by the caller's side at the key)";
  return Report(what, after, false, target);
}

// Runs `first` when the first bytes are handed to the line below.
class FirstSendLine final : public host::ForwardingLine {
 public:
  FirstSendLine(std::unique_ptr<host::Line> inner, std::function<void()> first)
      : ForwardingLine(std::move(inner)), first_(std::move(first)) {}
  void Send(std::string_view bytes) override {
    if (first_) std::exchange(first_, nullptr)();
    inner_->Send(bytes);
  }
  bool UsesControllingTerminal() const override { return false; }

 private:
  std::function<void()> first_;
};

// A door kit in this process (OUTBUFF=ON, a headless console, abort keys set) with the
// caller on a socket pair; `wrap` may put a layer over its line.
struct InKit {
  host::SystemClock clock;
  host::MapEnv env;
  host::HeadlessConsole console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, console, screen};
  int caller = -1;
  InKit(const std::string& root,
        const std::function<std::unique_ptr<host::Line>(std::unique_ptr<host::Line>)>& wrap,
        const std::function<std::pair<int, int>()>& make = UnixPair) {
    env.Set("OUTBUFF", "ON");
    kit::KitStartup(k);
    auto [door, callerFd] = make();
    caller = callerFd;
    k.OpenPort = [wrap, fd = door](int) {
      auto line = host::MakeFdLine(fd, fd, true, false, false);
      return wrap ? wrap(std::move(line)) : std::move(line);
    };
    auto& s = k.State;
    s.LocalMode = false;
    s.Graphics = true;
    s.TimeLeft = 60;
    s.DropPath = root + "/";
    const auto now = clock.Now();
    s.LastMinuteStamp = static_cast<uint16_t>(now.hour * 60 + now.minute);
    kit::InitFossil(k);
    kit::SetAbortKeys(k, true, "S");
  }
  ~InKit() { close(caller); }
  // Shows NAME.ANS to a caller who reads along; what the caller received.
  std::string Show(const std::string& name, const std::string& root) {
    Caller reader(caller);
    std::thread t([&] {
      PinToProcessor(kCallerPlace);
      reader.ReadUntil(kScreenEnd);
    });
    kit::ShowFile(k, 0, 0, 0, name, root);
    kit::FlushOutput(k);
    t.join();
    return reader.Seen();
  }
};

void WriteKitFiles(const std::string& root, const std::string& name, const std::string& screen) {
  std::filesystem::create_directories(root);
  host::WriteFileAtomic(root + "/EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
  host::WriteFileAtomic(root + "/" + name + ".ANS", screen);
}

// 4. True when the screen's first bytes left before the code at 64 KB was read: the line
// changes the minutes left as the first bytes reach it, and the code shows the minutes.
bool FirstBytesEarly(const std::string& root) {
  std::string head = ColourScreen(64 * 1024);
  head.resize(head.size() - kScreenEnd.size());  // the screen ends after the code
  WriteKitFiles(root, "EARLY", head + "\x0bO\r\n" + std::string(kScreenEnd));
  kit::Kit* kit = nullptr;
  InKit in(root, [&kit](std::unique_ptr<host::Line> line) -> std::unique_ptr<host::Line> {
    return std::make_unique<FirstSendLine>(std::move(line), [&kit] { kit->State.TimeLeft = 4321; });
  });
  kit = &in.k;
  in.k.State.TimeLeft = 60;
  const std::string seen = in.Show("EARLY", root);
  return seen.find("\r\n4321\r\n") != std::string::npos;
}

// 5. The share of the kit's processor time for a 256 KB screen on a line of the kind `make`
// gives that goes to a headless console's mirror: with it against without it (LocalEcho
// off), medians of interleaved runs.
double ConsoleShare(const std::string& root, const std::string& screen,
                    const std::function<std::pair<int, int>()>& make) {
  WriteKitFiles(root, "BIG", screen);
  PinToProcessor(kWriterPlace);  // the kit, as the door would be, away from its caller
  InKit echoing(root, nullptr, make), quiet(root, nullptr, make);
  quiet.k.State.LocalEcho = false;
  std::vector<double> with, without;
  for (int run = 0; run < kRuns; ++run) {
    for (InKit* in : {&echoing, &quiet}) {
      const double t0 = ThreadCpuSeconds();
      in->Show("BIG", root);
      qvl::Present(in->k.Screen);  // what the console holds goes in
      (in == &echoing ? with : without).push_back(ThreadCpuSeconds() - t0);
    }
  }
  const double w = bench::Median(with);
  return (w - bench::Median(without)) / w;
}

// For a profiler: only the fast caller's OUTBUFF=ON headless screen, `runs` times (with
// QVL_BENCH_PLAIN=1 the plain 4 KB-block writer instead; QVL_BENCH_LINE=unix for a socket
// pair), and its median.
int Profile(const std::string& program, const std::string& root, int runs) {
  if (std::getenv("QVL_BENCH_SHARE") != nullptr) {
    for (int i = 0; i < runs; ++i) {
      std::printf(
          "a headless console's share: %.3f on TCP, %.3f on a socket pair\n",
          ConsoleShare(root + "/share", ColourScreen(256u * 1024), [] { return TcpPair(); }),
          ConsoleShare(root + "/share", ColourScreen(256u * 1024), UnixPair));
    }
    return 0;
  }
  const char* line = std::getenv("QVL_BENCH_LINE");
  const bool socketPair = line != nullptr && std::string_view(line) == "unix";
  const auto make = [socketPair] { return socketPair ? UnixPair() : TcpPair(); };
  const std::string screen = ColourScreen(256u * 1024);
  PinToProcessor(kCallerPlace);
  std::vector<double> t;
  if (std::getenv("QVL_BENCH_PLAIN") != nullptr) {
    for (int i = 0; i < runs; ++i) t.push_back(PlainWriter(screen, make, 4096, false, false));
    std::printf("plain 4 KB-block writer: median %.1f us\n", bench::Median(t) * 1e6);
    return 0;
  }
  const bool console = std::getenv("QVL_BENCH_CONSOLE") != nullptr;
  bench::DrainedTerminal terminal([] { PinToProcessor(kTerminalPlace); });
  Door d(program, root, screen, make(), true, console ? terminal.path : std::string());
  const long long faults = bench::MinorFaults(d.pid);
  const char* gap = std::getenv("QVL_BENCH_GAP_MS");
  std::vector<double> firstBytes, firstBlocks;
  for (int i = 0; i < runs; ++i) {
    if (gap != nullptr) usleep(static_cast<useconds_t>(std::atoi(gap)) * 1000);
    t.push_back(d.ShowScreen());
    firstBytes.push_back(d.firstByteSeconds);
    firstBlocks.push_back(d.firstBlockSeconds);
  }
  std::printf(
      "door: median %.1f us, its first byte after %.1f us and its first KB after %.1f us, %.1f "
      "page faults a screen\n",
      bench::Median(t) * 1e6, bench::Median(firstBytes) * 1e6, bench::Median(firstBlocks) * 1e6,
      static_cast<double>(bench::MinorFaults(d.pid) - faults) / runs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = bench::ProgramPath(argv[0], argc > 1 ? argv[1] : nullptr, "qvldoor");
  const std::string root =
      (std::filesystem::temp_directory_path() / ("qvl_bench_line_" + std::to_string(getpid())))
          .string();
  bool met = true;
  signal(SIGPIPE, SIG_IGN);
  StartingProcessors();
  if (const char* runs = std::getenv("QVL_BENCH_PROFILE"))
    return Profile(program, root, std::atoi(runs));

  // 1. Slow callers.
  const std::string big = ColourScreen(1u << 20);
  for (bool onPty : {false, true}) {
    for (bool outBuffered : {true, false})
      met &= SlowCaller(program, root, big, outBuffered, onPty);
  }

  // 2, 3. Fast callers, interleaved; this thread is the caller.
  PinToProcessor(kCallerPlace);
  const std::string screen = ColourScreen(256u * 1024);
  bench::DrainedTerminal terminal([] { PinToProcessor(kTerminalPlace); });
  struct Kind {
    std::string name;
    std::function<std::pair<int, int>()> make;
  };
  const std::vector<Kind> kinds = {{"TCP loopback", [] { return TcpPair(); }},
                                   {"a socket pair", UnixPair}};
  int n = 0;
  for (const Kind& kind : kinds) {
    auto at = [&](const char* what) { return root + "/" + what + std::to_string(n++); };
    Door headless(program, at("h"), screen, kind.make(), true);
    Door onTty(program, at("t"), screen, kind.make(), true, terminal.path);
    Door unbuffered(program, at("u"), screen, kind.make(), false);
    std::vector<double> tHeadless, tTty, tUnbuffered, tBlocks, tRule, cpuDoor, cpuMenu, cpuWatched,
        first;
    for (int run = 0; run < kRuns; ++run) {
      const long long cpu0 = bench::CpuNs(headless.pid);
      tHeadless.push_back(headless.ShowScreen());
      cpuDoor.push_back(static_cast<double>(bench::CpuNs(headless.pid) - cpu0) / 1e9);
      first.push_back(headless.firstByteSeconds);
      cpuMenu.push_back(headless.MenuCpuSeconds());
      if (!terminal.path.empty()) tTty.push_back(onTty.ShowScreen());
      tUnbuffered.push_back(unbuffered.ShowScreen());
      tBlocks.push_back(PlainWriter(screen, kind.make, 4096, false, false));
      tRule.push_back(PlainWriter(screen, kind.make, 4096, true, false));
      double cpu = 0;
      PlainWriter(screen, kind.make, 1024, false, true, &cpu);
      cpuWatched.push_back(cpu);
    }
    const double blocks = bench::Median(tBlocks);
    auto ratio = [&](const std::vector<double>& t) { return blocks / bench::Median(t); };
    std::printf("%s: a 256 KB screen chosen with A; the plain 4 KB-block writer takes %.0f MB/s\n",
                kind.name.c_str(), static_cast<double>(screen.size()) / blocks / 1e6);
    met &= Report("  ratio, OUTBUFF=ON, headless", ratio(tHeadless), true, 0.85);
    if (!terminal.path.empty())
      met &= Report("  ratio, OUTBUFF=ON, console on a drained terminal", ratio(tTty), true, 0.75);
    met &= Report("  ratio, without OUTBUFF, headless", ratio(tUnbuffered), true, 0.02);
    std::printf(
        "  ratio, a plain writer of one line at a time, each once the last was sent: %.3f\n",
        ratio(tRule));
    if (kind.name == "TCP loopback") {
      // The key's menu answer and the menu drawn after the screen are not the screen's.
      const double perScreen = bench::Median(cpuDoor) - bench::Median(cpuMenu);
      std::printf(
          "  door's processor time: %.0f us for the key, the screen and the menu after "
          "it, %.0f us for the menu alone; a 1 KB-block writer: %.0f us\n",
          bench::Median(cpuDoor) * 1e6, bench::Median(cpuMenu) * 1e6,
          bench::Median(cpuWatched) * 1e6);
      met &= Report(
          "  door's processor time per screen against a 1 KB-block writer polling "
          "before each block",
          perScreen / bench::Median(cpuWatched), false, 1.3);
      std::printf("  first byte of the screen after the key: %.1f us\n",
                  bench::Median(first) * 1e6);
    }
  }
  // The door's time the target speaks of is the screen's on TCP, as in 3.
  met &= Report("a headless console's share of the kit's processor time for the screen on TCP",
                ConsoleShare(root + "/share", screen, [] { return TcpPair(); }), false, 0.1);
  std::printf("  the same on a socket pair, whose sends cost least: %.3f\n",
              ConsoleShare(root + "/share", screen, UnixPair));
  const bool early = FirstBytesEarly(root + "/early");
  std::printf("a screen's first bytes leave before its first 64 KB are tokenised: %s%s\n",
              early ? "yes" : "no", early ? "" : "  MISSED");
  met &= early;
  std::filesystem::remove_all(root);
  return met ? 0 : 1;
}
