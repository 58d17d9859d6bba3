// A caller line on descriptors: a socket, a pipe pair, a pty or a serial tty, optionally
// with telnet framing. Received bytes are read ahead into a bounded buffer so that status
// checks never consume input; sent bytes are collected and handed to the kernel in blocks,
// never blocking in the kernel: a full queue is waited out through the SendWait, which also
// wakes for the clock minute, the carrier and the signals.
//
// Pacing keeps the kernel's queue for the line short, where the kernel tells its size and
// wakes a writer as it shrinks: on TCP the bytes not yet sent (SIOCOUTQNSD, woken by
// TCP_NOTSENT_LOWAT; what is sent but not yet acknowledged is in the caller's receive
// window, and waiting for its acknowledgement would wait out the caller's delayed ACK at
// every line); on a pipe what is unread (FIONREAD; the pipe is cut to one page, so it is
// writable only when empty); on a serial tty its output queue, which wakes a writer below
// the tty's own mark. A pty or a unix socket tells nothing usable and is not paced.
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "host/line_check.h"
#include "host/line_kinds.h"
#include "host/signals.h"
#include "host/telnet.h"
#include "host/wait_events.h"

namespace host {

namespace {

constexpr size_t kSendBlock = 1024;               // bytes collected before they go to the kernel
constexpr size_t kReadAhead = size_t{64} * 1024;  // most bytes held unread in the process
constexpr size_t kCompactAt = 4096;               // consumed bytes dropped from the buffer's front

bool IsControllingTty(int fd) {
  if (fd < 0 || !isatty(fd)) return false;
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  struct stat a {
  }, b{};
  const bool same = fstat(fd, &a) == 0 && fstat(tty, &b) == 0 && a.st_rdev == b.st_rdev;
  close(tty);
  return same;
}

// A descriptor that can carry a call: open, of a stream kind, with the needed access.
bool Usable(int fd, bool reading) { return DescriptorProblem(fd, reading).empty(); }

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsPipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// What a descriptor reports of `events` now (0 when nothing).
short PollNow(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, 0) > 0 ? p.revents : 0;
}

// Which kernel queue paces the line's output.
enum class QueueKind : uint8_t { Unknown, Tcp, Pipe, SerialTty };

class FdLine final : public Line {
 public:
  FdLine(int rfd, int wfd, bool owned, bool telnet, bool stdio)
      : rfd_(rfd), wfd_(wfd), owned_(owned), telnet_(telnet), stdio_(stdio) {
    int bits = 0;
    serial_ = ioctl(rfd_, TIOCMGET, &bits) == 0;
    socket_ = IsSocket(wfd_);
    tty_ = isatty(wfd_) != 0;
    // Small writes (a prompt, the end of a screen) leave at once instead of waiting for the
    // caller's delayed acknowledgement; only TCP sockets take the option.
    if (socket_) {
      const int one = 1;
      tcp_ = setsockopt(wfd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
    }
    controlling_ = IsControllingTty(rfd_) || IsControllingTty(wfd_);
    queueKind_ = tcp_                              ? QueueKind::Tcp
                 : IsPipe(wfd_)                    ? QueueKind::Pipe
                 : tty_ && serial_ && wfd_ == rfd_ ? QueueKind::SerialTty
                                                   : QueueKind::Unknown;
    // A socket send is made non-blocking per call; any other descriptor is switched to
    // non-blocking writes for the line's life (its old flags come back at the end).
    if (!socket_) {
      const int fl = fcntl(wfd_, F_GETFL);
      if (fl >= 0 && !(fl & O_NONBLOCK) && fcntl(wfd_, F_SETFL, fl | O_NONBLOCK) == 0)
        savedWriteFlags_ = fl;
    }
  }

  ~FdLine() override {
    if (active_) Deactivate();
    SetPacing(Pacing::None);
    if (savedWriteFlags_ >= 0) fcntl(wfd_, F_SETFL, savedWriteFlags_);
    if (owned_) {
      close(rfd_);
      if (wfd_ != rfd_) close(wfd_);
    }
  }

  int WaitFd() const override { return hungUp_ ? -1 : rfd_; }

  bool Ready() override {
    if (!Pending()) Pump();
    return Pending() || hungUp_;
  }

  bool Activate() override {
    std::signal(SIGPIPE, SIG_IGN);  // a broken connection is an error on send, not a kill
    SetRaw(rfd_, rSaved_, rRaw_);
    if (wfd_ != rfd_) SetRaw(wfd_, wSaved_, wRaw_);
    active_ = true;
    if (telnet_) {
      out_ += parser_.Greeting();
      HandOver();
    }
    return true;
  }

  void Deactivate() override {
    Flush();
    SetPacing(Pacing::None);  // the descriptor goes back to the board as it came
    if (rRaw_) tcsetattr(rfd_, TCSADRAIN, &rSaved_);
    if (wRaw_) tcsetattr(wfd_, TCSADRAIN, &wSaved_);
    rRaw_ = wRaw_ = false;
    active_ = false;
  }

  bool CharReady() override {
    if (!Pending()) Pump();
    return Pending();
  }

  bool CarrierPresent() override {
    if (serial_) return !broken_ && ModemCarrier();
    Pump();
    return !hungUp_;
  }

  bool OutputEmpty() override {
    HandOver();
    return out_.empty() && KernelEmpty();
  }

  LineState Status() override {
    if (!Pending()) Pump();
    const bool carrier = serial_ ? !broken_ && ModemCarrier() : !hungUp_;
    return {Pending(), carrier, out_.empty() && KernelEmpty()};
  }

  LineState CachedStatus() const override { return {Pending(), !hungUp_, out_.empty()}; }

  void SetPacing(Pacing pacing) override {
    if (pacing == pacing_) return;
    Unpace();
    if (pacing == Pacing::None || !Pace()) return;
    pacing_ = pacing;
  }

  bool HasRoom(size_t bytes) override {
    if (pacing_ == Pacing::None) return true;
    const size_t need = pacing_ == Pacing::Empty ? 0 : std::min(out_.size() + bytes, kFossilQueue);
    if (KernelRoom(need)) {
      granted_ = need;  // the next send of that much need not ask again
      return true;
    }
    ExpectRoom(need);
    return false;
  }

  Waitable& RoomWatch() override { return room_; }

  std::string_view Received() override {
    Pump();
    return std::string_view(in_).substr(inPos_);
  }

  void TakeReceived(size_t index) override {
    if (inPos_ + index < in_.size()) in_.erase(inPos_ + index, 1);
  }

  uint8_t ReceiveChar() override {
    if (!Pending()) return 0;
    const auto b = static_cast<uint8_t>(in_[inPos_++]);
    if (inPos_ == in_.size()) {
      in_.clear();
      inPos_ = 0;
    } else if (inPos_ >= kCompactAt && inPos_ * 2 >= in_.size()) {
      // A caller who keeps sending never lets the buffer run empty: drop what was read, so
      // it holds at most the read-ahead limit and one read more, whatever arrives.
      in_.erase(0, inPos_);
      inPos_ = 0;
    }
    return b;
  }

  void SendChar(uint8_t ch) override {
    if (broken_) return;
    out_.push_back(static_cast<char>(ch));
    if (telnet_ && ch == telnet::kIac) out_.push_back(static_cast<char>(ch));
    if (out_.size() >= kSendBlock) HandOver();
  }

  void Send(std::string_view bytes) override {
    if (broken_) return;
    if (telnet_) {
      TelnetEscape(bytes, out_);
    } else {
      // A block with nothing collected before it goes from where it is, as far as the
      // kernel takes it at once; only the rest is collected.
      if (out_.empty() && !handing_ && bytes.size() >= kSendBlock)
        bytes.remove_prefix(SendDirect(bytes));
      out_.append(bytes);
    }
    if (out_.size() >= kSendBlock) HandOver();
  }

  void Flush() override {
    HandOver();
    if (held_) {
      // Setting the option again sends what the kernel holds back.
      const int one = 1;
      setsockopt(wfd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      held_ = false;
    }
  }

  // A paced line sends each block as it comes: a segment the kernel held back for more would
  // keep the queue from emptying.
  void FlushPart() override { HandOver(tcp_ && pacing_ == Pacing::None); }

  void SetSendWait(SendWait wait) override { sendWait_ = std::move(wait); }

  void SetDtr(bool raised) override {
    Flush();
    if (serial_) {
      int bit = TIOCM_DTR;
      ioctl(rfd_, raised ? TIOCMBIS : TIOCMBIC, &bit);
    } else if (!raised && socket_) {
      shutdown(wfd_, SHUT_RDWR);
    }
  }

  bool UsesControllingTerminal() const override { return stdio_ || controlling_; }

 private:
  bool Pending() const { return inPos_ < in_.size(); }

  bool ModemCarrier() const {
    int bits = 0;
    return ioctl(rfd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD) != 0;
  }

  static void SetRaw(int fd, termios& saved, bool& raw) {
    if (raw || !isatty(fd) || tcgetattr(fd, &saved) != 0) return;
    termios t = saved;
    cfmakeraw(&t);
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    raw = tcsetattr(fd, TCSANOW, &t) == 0;
  }

  // Reads whatever the kernel holds for us, without blocking; notes a hang-up. On a paced
  // TCP socket the same look notes whether it is writable, which tells the next room check
  // what it would ask the kernel for.
  void Pump() {
    if (hungUp_) return;
    const bool room = queueKind_ == QueueKind::Tcp && pacing_ != Pacing::None && rfd_ == wfd_;
    pollfd p{rfd_, static_cast<short>(POLLIN | (room ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (room) NoteLook((p.revents & POLLOUT) != 0);
    p.revents = static_cast<short>(p.revents & ~POLLOUT);
    if (p.revents == 0) return;
    if (p.revents & POLLNVAL) {
      hungUp_ = true;
      return;
    }
    if (in_.size() - inPos_ >= kReadAhead) {
      if (!(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR))) hungUp_ = true;
      return;
    }
    char buf[4096];
    const ssize_t n = read(rfd_, buf, sizeof buf);
    if (n > 0) {
      if (telnet_) {
        std::string reply;
        parser_.Feed(std::string_view(buf, static_cast<size_t>(n)), in_, reply);
        if (!reply.empty()) {
          out_ += reply;
          HandOver();
        }
      } else {
        in_.append(buf, static_cast<size_t>(n));
      }
    } else if (n == 0) {
      hungUp_ = true;  // end of file: the other side has gone
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      hungUp_ = true;  // reset, or EIO from a pty whose other side closed
    }
  }

  // Room to send: the queue has room for what the pacing waits for (roomFor_, see
  // KernelRoom), or, after a send found the kernel's buffer full, the descriptor is writable
  // (or has failed, which the next send reports).
  class Room final : public Waitable {
   public:
    explicit Room(FdLine& l) : l_(l) {}
    int WaitFd() const override { return l_.wfd_; }
    WaitFor WaitKind() const override { return WaitFor::Room; }
    bool Ready() override {
      if (l_.pacing_ != Pacing::None && !l_.full_) return l_.KernelRoom(l_.roomFor_);
      return PollNow(l_.wfd_, POLLOUT) != 0;
    }

   private:
    FdLine& l_;
  };

  // The other side hanging up while we wait to send: end of file on a socket, a closed pipe
  // or pty. Its input is not read meanwhile (it may be more than the buffer takes).
  class HangUpWatch final : public Waitable {
   public:
    explicit HangUpWatch(FdLine& l) : l_(l) {}
    int WaitFd() const override { return l_.hungUp_ ? -1 : l_.rfd_; }
    WaitFor WaitKind() const override { return WaitFor::HangUp; }
    bool Ready() override {
      if (l_.hungUp_) return true;
      const short events = PollNow(l_.rfd_, POLLRDHUP);
      if (events & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) l_.hungUp_ = true;
      return l_.hungUp_;
    }

   private:
    FdLine& l_;
  };

  // Bytes sent but not yet taken by the other side: a socket's or a terminal's output queue,
  // what a pipe holds; -1 when the descriptor cannot tell.
  int Queued() const {
    int n = -1;
    return ioctl(wfd_, socket_ || tty_ ? TIOCOUTQ : FIONREAD, &n) == 0 ? n : -1;
  }

  // The kernel's queue for the line is empty, on a paced line (elsewhere it is not looked at).
  bool KernelEmpty() const { return pacing_ == Pacing::None || Queued() <= 0; }

  // The pacing's queue: on TCP what is not yet sent, what a pipe holds; -1 when it cannot
  // be had.
  int PacedQueue() const {
    int n = -1;
    return ioctl(wfd_, queueKind_ == QueueKind::Tcp ? SIOCOUTQNSD : FIONREAD, &n) == 0 ? n : -1;
  }

  // Whether `bytes` (0: the queue must be empty) may join the kernel's queue now. A serial
  // tty answers with the kernel's own mark, below which it wakes a writer.
  bool KernelRoom(size_t bytes) const {
    if (queueKind_ == QueueKind::SerialTty) return PollNow(wfd_, POLLOUT) != 0;
    if (WritableSinceLook(bytes)) return true;
    const int queued = PacedQueue();
    if (queued < 0) return true;  // the descriptor failed: the send reports it
    return bytes == 0 ? queued == 0 : static_cast<size_t>(queued) + bytes <= kFossilQueue;
  }

  // Whether the last look at a paced TCP socket found it writable with nothing sent since,
  // at a low-water mark that makes that mean room for `bytes`: a socket is writable only
  // while fewer bytes than the mark are unsent (TCP_NOTSENT_LOWAT), so with a mark of at most
  // kFossilQueue - bytes + 1 the bytes fit, and with a mark of 1 the queue is empty.
  // Unsent bytes only go down while nothing is sent, so the look stays good till a send.
  bool WritableSinceLook(size_t bytes) const {
    if (!writable_ || writable_->sent != sent_) return false;
    const size_t mark = writable_->mark;
    return pacing_ == Pacing::Empty ? mark == 1
                                    : bytes <= kFossilQueue && mark + bytes <= kFossilQueue + 1;
  }

  void NoteLook(bool writable) {
    writable_.reset();
    if (writable && lowWater_ > 0) writable_ = Look{sent_, static_cast<size_t>(lowWater_)};
  }

  // Sets up the kernel's side of a pacing (either one); false when this line cannot keep to
  // it.
  bool Pace() {
    switch (queueKind_) {
      // Writable only when nothing is unsent: then there is room for a whole FOSSIL's worth,
      // which is what a screen's blocks need (a wait for less moves the mark, ExpectRoom).
      case QueueKind::Tcp: return SetLowWater(1);
      case QueueKind::Pipe: {
        // One page: a writer is woken only when the pipe has been read empty.
        const int size = fcntl(wfd_, F_GETPIPE_SZ);
        if (size < 0) return false;
        if (size == static_cast<int>(kFossilQueue)) return true;
        if (fcntl(wfd_, F_SETPIPE_SZ, static_cast<int>(kFossilQueue)) !=
            static_cast<int>(kFossilQueue))
          return false;
        savedPipeSize_ = size;
        return true;
      }
      case QueueKind::SerialTty: return true;
      case QueueKind::Unknown: break;
    }
    return false;
  }

  // Undoes Pace: the descriptor's options as they were.
  void Unpace() {
    if (pacing_ == Pacing::None) return;
    if (queueKind_ == QueueKind::Tcp) SetLowWater(savedLowWater_);
    if (savedPipeSize_ > 0) fcntl(wfd_, F_SETPIPE_SZ, savedPipeSize_);
    savedPipeSize_ = -1;
    pacing_ = Pacing::None;
  }

  // TCP_NOTSENT_LOWAT: the socket is writable while fewer bytes are unsent (the first call
  // keeps the old value for Unpace).
  bool SetLowWater(int bytes) {
    if (!lowWaterSaved_) {
      socklen_t len = sizeof savedLowWater_;
      if (getsockopt(wfd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &savedLowWater_, &len) != 0)
        return false;
      lowWaterSaved_ = true;
    }
    if (bytes == lowWater_) return true;
    if (setsockopt(wfd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes) != 0) return false;
    lowWater_ = bytes;
    return true;
  }

  // Waits until the pacing lets `bytes` (0: the queue empty) join the queue; false when the
  // pending bytes are to be given up.
  bool WaitForPace(size_t bytes) {
    ExpectRoom(bytes);
    return WaitForRoom();
  }

  // What the room watch waits for: room for `bytes` under the pacing. On TCP the socket is
  // then writable exactly when the unsent bytes leave room for them.
  void ExpectRoom(size_t bytes) {
    roomFor_ = bytes;
    if (queueKind_ == QueueKind::Tcp && pacing_ == Pacing::Fossil)
      SetLowWater(static_cast<int>(kFossilQueue - bytes) + 1);
  }

  // Waits until the kernel may take more; false when the pending bytes are to be given up.
  bool WaitForRoom() {
    const bool fresh = sent_ != sentAtWait_;
    sentAtWait_ = sent_;
    if (sendWait_) {
      Waitable* sources[] = {&room_, &hangUp_};
      const int queued = Queued();
      const SendStall stall{sources, fresh, [this, queued] {
                              const int now = Queued();
                              return queued >= 0 && now >= 0 && now < queued;
                            }};
      if (!sendWait_(stall)) return false;
      return !hungUp_;
    }
    if (PendingSignal() != 0) return false;  // the program is ending: do not wait on the caller
    if (room_.Ready()) return true;
    pollfd q{wfd_, PollEvents(room_.WaitKind()), 0};
    poll(&q, 1, -1);  // an ending signal interrupts it (the handlers do not restart calls)
    return true;
  }

  // The pacing's room for the next send of `len` bytes: how many may go (0: none before a
  // wait), with `need` what a wait would wait for.
  size_t PacedLength(size_t len, size_t& need) {
    need = 0;
    if (pacing_ == Pacing::None) return len;
    need = pacing_ == Pacing::Empty ? 0 : std::min(len, kFossilQueue);
    const bool granted = granted_ && (pacing_ == Pacing::Empty || need <= *granted_);
    granted_.reset();
    if (!granted && !KernelRoom(need)) return 0;
    return pacing_ == Pacing::Fossil ? need : len;
  }

  // One send (a write on a descriptor that is no socket) of `len` bytes, without a wait:
  // what the kernel took counts as sent.
  ssize_t KernelSend(const char* p, size_t len, int flags) {
    const ssize_t n = socket_ ? send(wfd_, p, len, flags) : write(wfd_, p, len);
    if (n > 0) sent_ += static_cast<uint64_t>(n);
    return n;
  }

  // One send of `bytes` as they are, without a wait: the bytes the kernel took (all of them
  // when the connection broke, which drops them).
  size_t SendDirect(std::string_view bytes) {
    size_t need = 0;
    const size_t len = PacedLength(bytes.size(), need);
    if (len == 0) return 0;
    const ssize_t n = KernelSend(bytes.data(), len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    broken_ = hungUp_ = true;  // EPIPE, ECONNRESET, EIO...
    return bytes.size();
  }

  // Hands out_ from `done` on to the kernel once, after waiting for the pacing's room, or
  // for room after the kernel refused for want of it; the bytes it took (0 after a wait), or
  // all the rest when they are given up. A broken connection sets broken_.
  size_t SendOnce(size_t done, int flags) {
    const size_t rest = out_.size() - done;
    size_t need = 0;
    const size_t len = PacedLength(rest, need);
    if (len == 0) return WaitForPace(need) ? 0 : rest;
    const ssize_t n = KernelSend(out_.data() + done, len, flags);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) return 0;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      full_ = true;
      const bool waited = WaitForRoom();
      full_ = false;
      return waited ? 0 : rest;
    }
    broken_ = true;  // EPIPE, ECONNRESET, EIO...
    return 0;
  }

  // Hands every collected byte to the kernel, waiting for room when its queue is full.
  // A broken connection drops the rest (the carrier is lost), and so does a wait that gives
  // up. A call made while one is waiting (output of the wait itself: a bell, a telnet
  // answer) only adds its bytes, which the waiting one then sends. With `more`, a TCP socket
  // is told that more follows, so it sends full segments only.
  void HandOver(bool more = false) {
    if (handing_ || out_.empty()) return;
    handing_ = true;
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    if (more) held_ = true;
    size_t done = 0;
    struct Settle {  // also when the wait ends the program
      FdLine& l;
      size_t& done;
      ~Settle() {
        l.out_.erase(0, l.broken_ ? l.out_.size() : done);
        l.handing_ = false;
      }
    } settle{*this, done};
    while (done < out_.size() && !broken_) done += SendOnce(done, flags);
    if (broken_) hungUp_ = true;
    if (!more && done > 0) held_ = false;  // a send without the flag sends all held back
  }

  int rfd_, wfd_;
  bool owned_, telnet_, stdio_;
  bool serial_ = false, socket_ = false, tcp_ = false, tty_ = false, controlling_ = false;
  bool held_ = false;  // a send said more follows: the kernel may hold bytes back
  bool active_ = false, hungUp_ = false, broken_ = false;
  termios rSaved_{}, wSaved_{};
  bool rRaw_ = false, wRaw_ = false;
  TelnetParser parser_;
  std::string in_;
  size_t inPos_ = 0;
  std::string out_;
  int savedWriteFlags_ = -1;  // the write descriptor's flags before O_NONBLOCK, or -1
  SendWait sendWait_;
  bool handing_ = false;
  uint64_t sent_ = 0, sentAtWait_ = 0;  // bytes the kernel took, in all / at the last stall
  QueueKind queueKind_ = QueueKind::Unknown;
  Pacing pacing_ = Pacing::None;
  size_t roomFor_ = 0;                    // the bytes the last room check or wait was for
  std::optional<size_t> granted_;         // room HasRoom found, for the next send only
  bool full_ = false;                     // a send waits because the kernel's buffer is full
  int lowWater_ = 0, savedLowWater_ = 0;  // TCP_NOTSENT_LOWAT now / before the pacing
  bool lowWaterSaved_ = false;
  int savedPipeSize_ = -1;  // the pipe's size before the pacing cut it
  struct Look {
    uint64_t sent;  // sent_ then
    size_t mark;    // the low-water mark then
  };
  std::optional<Look> writable_;  // the last look that found the paced socket writable
  Room room_{*this};
  HangUpWatch hangUp_{*this};
};

}  // namespace

std::unique_ptr<Line> MakeFdLine(int readFd, int writeFd, bool owned, bool telnet,
                                 bool standardStreams) {
  if (!Usable(readFd, true) || !Usable(writeFd, false)) {
    if (owned) {
      if (readFd >= 0) close(readFd);
      if (writeFd >= 0 && writeFd != readFd) close(writeFd);
    }
    return MakeIdleLine(false);
  }
  return std::make_unique<FdLine>(readFd, writeFd, owned, telnet, standardStreams);
}

}  // namespace host
