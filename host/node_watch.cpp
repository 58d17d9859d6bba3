#include "host/node_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace host {

namespace {

constexpr int kRequestWaitMs = 500;  // a watcher sends its request right after connecting
constexpr size_t kMaxLine = 256;

std::string Errno() { return std::strerror(errno); }

// Why `dir` is not a rendezvous folder of user `uid` alone (empty when it is one).
std::string FolderProblem(const std::string& dir, uid_t uid) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return dir + ": " + Errno();
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (st.st_uid != uid) return dir + " belongs to another user";
  if ((st.st_mode & 077) != 0) return dir + " is open to other users";
  return {};
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The request "attach TERM\n" and the descriptor that came with it.
void ReadRequest(int conn, WatchRequest& req) {
  struct pollfd p {
    conn, POLLIN, 0
  };
  if (poll(&p, 1, kRequestWaitMs) != 1) return;
  char data[kMaxLine];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  iovec iov{data, sizeof data};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(conn, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n <= 0) return;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
        c->cmsg_len == CMSG_LEN(sizeof(int))) {
      std::memcpy(&req.Terminal, CMSG_DATA(c), sizeof(int));
    }
  }
  std::string_view text(data, static_cast<size_t>(n));
  constexpr std::string_view kVerb = "attach ";
  if (text.substr(0, kVerb.size()) != kVerb) return;
  text.remove_prefix(kVerb.size());
  const size_t end = text.find('\n');
  req.TermType = std::string(text.substr(0, end));
}

}  // namespace

long OwnProcessId() { return static_cast<long>(getpid()); }

std::string RealFolder(const std::string& path) {
  char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out(real);
  free(real);
  return out;
}

std::optional<std::string> OwnWatchDir(const Env& env, std::string* problem) {
  const uid_t uid = geteuid();
  const std::string dir =
      env.Get("QVL_WATCH_DIR").value_or("/tmp/qvl-" + std::to_string(static_cast<long>(uid)));
  if (dir.empty()) {
    *problem = "QVL_WATCH_DIR is empty";
    return std::nullopt;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *problem = dir + ": " + Errno();
    return std::nullopt;
  }
  *problem = FolderProblem(dir, uid);
  if (!problem->empty()) return std::nullopt;
  return dir;
}

std::unique_ptr<WatchPoint> WatchPoint::Claim(const std::string& dir, int node,
                                              std::string* problem) {
  std::unique_ptr<WatchPoint> p(new WatchPoint);
  p->base_ = dir + "/node-" + std::to_string(node);
  p->lock_ = open((p->base_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (p->lock_ < 0) {
    *problem = p->base_ + ".lock: " + Errno();
    return nullptr;
  }
  if (flock(p->lock_, LOCK_EX | LOCK_NB) != 0) return nullptr;  // another door has the node
  // Whatever a door that was killed left behind goes now.
  const std::string sock = p->base_ + ".sock";
  unlink(sock.c_str());
  unlink((p->base_ + ".status").c_str());
  sockaddr_un addr{};
  if (!FillAddress(sock, addr)) {
    *problem = sock + ": the path is too long for a socket";
    return nullptr;
  }
  p->listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (p->listen_ < 0 || bind(p->listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(p->listen_, 4) != 0) {
    *problem = sock + ": " + Errno();
    return nullptr;
  }
  return p;
}

WatchPoint::~WatchPoint() {
  if (listen_ >= 0) {
    unlink((base_ + ".sock").c_str());
    unlink((base_ + ".status").c_str());
    close(listen_);
  }
  if (lock_ >= 0) close(lock_);  // the lock goes last: the next door may claim the node
}

std::optional<WatchRequest> WatchPoint::Accept() {
  const int conn = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return std::nullopt;
  WatchRequest req;
  req.Connection = conn;
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred)
    req.Allowed = cred.uid == 0 || cred.uid == geteuid();
  if (req.Allowed) ReadRequest(conn, req);
  return req;
}

void WatchPoint::Publish(const std::string& statusText) {
  if (statusText == published_) return;
  published_ = statusText;
  const std::string path = base_ + ".status";
  const std::string tmp = path + ".new";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool whole =
      write(fd, statusText.data(), statusText.size()) == static_cast<ssize_t>(statusText.size());
  close(fd);
  if (!whole || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

void ReplyToWatcher(int connection, std::string_view line) {
  SendAll(connection, std::string(line) + "\n");
}

bool WatcherStillThere(int connection, const std::function<void()>& onResize) {
  char buf[64];
  for (;;) {
    const ssize_t n = recv(connection, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (std::memchr(buf, 'w', static_cast<size_t>(n)) != nullptr) onResize();
  }
}

// --- qvlwatch's side ---

namespace {

// True when somebody holds the lock at `path` (its door runs).
bool LockHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

std::string ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::string text(4096, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// The node number of "node-N.lock", 0 for any other name.
int LockNode(const char* name) {
  constexpr std::string_view kPrefix = "node-", kSuffix = ".lock";
  std::string_view n(name);
  if (n.size() <= kPrefix.size() + kSuffix.size() || n.substr(0, kPrefix.size()) != kPrefix ||
      n.substr(n.size() - kSuffix.size()) != kSuffix)
    return 0;
  n = n.substr(kPrefix.size(), n.size() - kPrefix.size() - kSuffix.size());
  int node = 0;
  for (char c : n) {
    if (c < '0' || c > '9' || node > 9999) return 0;
    node = node * 10 + (c - '0');
  }
  return node;
}

void ListFolder(const std::string& dir, std::vector<RunningNode>& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const int node = LockNode(e->d_name);
    if (node == 0) continue;
    const std::string base = dir + "/node-" + std::to_string(node);
    if (!LockHeld(base + ".lock")) continue;
    out.push_back(RunningNode{node, base + ".sock", ReadSmallFile(base + ".status"), dir});
  }
  closedir(d);
}

// Every /tmp/qvl-UID folder that is its user's alone (root looks at all users' doors).
std::vector<std::string> AllUsersFolders() {
  std::vector<std::string> dirs;
  DIR* d = opendir("/tmp");
  if (d == nullptr) return dirs;
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.substr(0, 4) != "qvl-" || name.size() == 4) continue;
    const std::string dir = "/tmp/" + std::string(name);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) continue;
    if (name.substr(4) != std::to_string(static_cast<long>(st.st_uid))) continue;
    if (FolderProblem(dir, st.st_uid).empty()) dirs.push_back(dir);
  }
  closedir(d);
  return dirs;
}

volatile sig_atomic_t g_resized = 0;
void OnResize(int) { g_resized = 1; }
// SIGWINCH stays blocked but in the watcher's waits (ppoll), so no resize falls between a
// look at g_resized and the wait.
sigset_t g_waitMask;

// Blocks in ppoll with the wait mask; timeoutMs -1 waits for good.
int WaitFor(struct pollfd* fds, nfds_t count, int timeoutMs) {
  struct timespec ts {
    timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L
  };
  return ppoll(fds, count, timeoutMs < 0 ? nullptr : &ts, &g_waitMask);
}

// The next line from the door, passing resizes on meanwhile; nullopt when the door ended.
std::optional<std::string> ReadDoorLine(int fd, std::string& buffer) {
  for (;;) {
    const size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    struct pollfd p {
      fd, POLLIN, 0
    };
    if (WaitFor(&p, 1, -1) < 0) {
      if (errno != EINTR) return std::nullopt;
      if (g_resized != 0) {
        g_resized = 0;
        SendAll(fd, "w");
      }
      continue;
    }
    char chunk[kMaxLine];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
    if (buffer.size() > 4 * kMaxLine) return std::nullopt;
  }
}

bool SendRequest(int fd, const std::string& termType, int terminal) {
  std::string text = "attach " + termType + "\n";
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec iov{text.data(), text.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &terminal, sizeof(int));
  return sendmsg(fd, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// The user at the other end of a connection, or -1.
long PeerUid(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
  return static_cast<long>(cred.uid);
}

bool CopySome(int from, int to) {
  char buf[4096];
  const ssize_t n = read(from, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  size_t done = 0;
  while (done < static_cast<size_t>(n)) {
    const ssize_t w = write(to, buf + done, static_cast<size_t>(n) - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// This program's terminal in raw mode for the life of the object (the relay passes every
// byte on; the door's console sets the modes of the pty it draws on).
class RawTerminal {
 public:
  RawTerminal() : ok_(tcgetattr(0, &saved_) == 0) {
    if (!ok_) return;
    struct termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(0, TCSAFLUSH, &raw);
  }
  ~RawTerminal() {
    if (ok_) tcsetattr(0, TCSAFLUSH, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  struct termios saved_ {};
  bool ok_;
};

// This program's terminal as it was before the door had it. A door that ends puts its modes
// back (and leaves its screen) itself; one that is killed cannot, and would leave the sysop's
// shell with no echo, no line editing and no newline translation, so what it left is undone.
class TerminalGivenBack {
 public:
  TerminalGivenBack() : ok_(tcgetattr(0, &saved_) == 0) {}
  ~TerminalGivenBack() {
    struct termios now {};
    if (!ok_ || tcgetattr(0, &now) != 0 || SameModes(now)) return;
    tcsetattr(0, TCSADRAIN, &saved_);
    LeaveFullScreen();
  }
  TerminalGivenBack(const TerminalGivenBack&) = delete;
  TerminalGivenBack& operator=(const TerminalGivenBack&) = delete;

 private:
  bool SameModes(const struct termios& t) const {
    return t.c_iflag == saved_.c_iflag && t.c_oflag == saved_.c_oflag &&
           t.c_lflag == saved_.c_lflag && t.c_cflag == saved_.c_cflag &&
           std::memcmp(t.c_cc, saved_.c_cc, sizeof t.c_cc) == 0;
  }
  // The terminal's own sequence for the end of a full-screen program, and its cursor shown.
  static void LeaveFullScreen() {
    int err = 0;
    if (setupterm(nullptr, 1, &err) != OK) return;
    for (const char* cap : {"rmcup", "cnorm", "sgr0"}) {
      const char* seq = tigetstr(cap);  // (char*)-1: not a string capability
      if (seq != nullptr && reinterpret_cast<intptr_t>(seq) != -1) putp(seq);
    }
    std::fflush(stdout);
    del_curterm(cur_term);
  }
  struct termios saved_ {};
  bool ok_;
};

// A pty of this program's own between its terminal and a door of another user: the door
// draws on the pty's slave end and never holds this terminal, so nothing of it is left to
// the other user's process once the watch ends.
struct Relay {
  int master = -1;
  int slave = -1;
  bool Open() {
    struct winsize ws {};
    ioctl(0, TIOCGWINSZ, &ws);
    return openpty(&master, &slave, nullptr, nullptr, ws.ws_row > 0 ? &ws : nullptr) == 0;
  }
  ~Relay() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// A resize of this program's terminal: the pty gets the new size, the door a note.
void PassResize(int conn, int master) {
  g_resized = 0;
  struct winsize ws {};
  if (ioctl(0, TIOCGWINSZ, &ws) == 0) ioctl(master, TIOCSWINSZ, &ws);
  SendAll(conn, "w");
}

// Reads what the door sent; its whole lines, the last into `last`. False once it has closed.
bool TakeDoorLines(int conn, std::string& buffer, std::string& last) {
  char chunk[kMaxLine];
  const ssize_t got = read(conn, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return true;
  if (got > 0) buffer.append(chunk, static_cast<size_t>(got));
  for (size_t end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
    last = buffer.substr(0, end);
    buffer.erase(0, end + 1);
  }
  return got > 0;
}

// A poll that failed: true when a signal woke it (a resize is passed on), false for an error.
bool AfterInterrupt(int conn, int master) {
  if (errno != EINTR) return false;
  if (g_resized != 0) PassResize(conn, master);
  return true;
}

constexpr short kWoken = POLLIN | POLLHUP | POLLERR;

// Passes keys to the door's pty and its screen back until the door has given the pty back
// or ended and its last output is through; the door's lines go to `last`.
void RelayUntilEnd(int conn, int master, std::string& buffer, std::string& last) {
  RawTerminal raw;
  bool doorThere = true;
  bool screenThere = true;
  while (doorThere || screenThere) {
    struct pollfd p[3] = {{doorThere ? 0 : -1, POLLIN, 0},
                          {screenThere ? master : -1, POLLIN, 0},
                          {doorThere ? conn : -1, POLLIN, 0}};
    // Once the door has let go, what it wrote last is drained without blocking.
    const int n = WaitFor(p, 3, doorThere ? -1 : 0);
    if (n == 0 || (n < 0 && !AfterInterrupt(conn, master))) break;
    if (n < 0) continue;
    if ((p[0].revents & kWoken) != 0 && !CopySome(0, master)) break;  // the terminal went
    if ((p[1].revents & kWoken) != 0) screenThere = CopySome(master, 1);
    if ((p[2].revents & kWoken) != 0) doorThere = TakeDoorLines(conn, buffer, last);
  }
}

}  // namespace

std::vector<RunningNode> ListRunningNodes(const Env& env) {
  std::vector<RunningNode> nodes;
  if (const auto dir = env.Get("QVL_WATCH_DIR")) {
    ListFolder(*dir, nodes);
    return nodes;
  }
  const uid_t uid = geteuid();
  if (uid == 0) {
    for (const auto& dir : AllUsersFolders()) ListFolder(dir, nodes);
  } else {
    const std::string dir = "/tmp/qvl-" + std::to_string(static_cast<long>(uid));
    if (FolderProblem(dir, uid).empty()) ListFolder(dir, nodes);
  }
  return nodes;
}

AttachOutcome AttachTerminal(const std::string& socketPath, const std::string& termType) {
  AttachOutcome out;
  sockaddr_un addr{};
  if (!FillAddress(socketPath, addr)) {
    out.Error = "the path is too long for a socket";
    return out;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    out.Error = Errno();
    if (fd >= 0) close(fd);
    return out;
  }
  out.Connected = true;
  struct sigaction sa {};
  struct sigaction old {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, &old);
  sigset_t winch;
  sigset_t oldMask;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  sigprocmask(SIG_BLOCK, &winch, &oldMask);
  g_waitMask = oldMask;
  sigdelset(&g_waitMask, SIGWINCH);
  // A door of the sysop's own user gets this terminal itself; another user's (root watching
  // it) only a pty this program relays.
  Relay relay;
  const bool relayed = PeerUid(fd) != static_cast<long>(geteuid()) && relay.Open();
  std::string buffer;
  std::optional<TerminalGivenBack> given;  // the door gets this terminal itself
  if (!relayed) given.emplace();
  const bool sent = SendRequest(fd, termType, relayed ? relay.slave : 0);
  if (relayed) {
    close(relay.slave);
    relay.slave = -1;
  }
  if (sent) {
    if (auto reply = ReadDoorLine(fd, buffer)) {
      out.Reply = *reply;
      if (out.Reply == "ok" && relayed) {
        RelayUntilEnd(fd, relay.master, buffer, out.Last);
      } else if (out.Reply == "ok") {
        while (auto line = ReadDoorLine(fd, buffer)) out.Last = *line;
      }
    }
  }
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGWINCH, &old, nullptr);
  close(fd);
  return out;
}

}  // namespace host
