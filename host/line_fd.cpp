// A caller line on descriptors: a socket, a pipe pair, a pty or a serial tty, optionally
// with telnet framing. Received bytes are read ahead into a bounded buffer so that status
// checks never consume input; sent bytes are collected and handed to the kernel in blocks,
// never blocking in the kernel: a full queue is waited out through the SendWait, which also
// wakes for the clock minute, the carrier and the signals.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "host/line_check.h"
#include "host/line_kinds.h"
#include "host/signals.h"
#include "host/telnet.h"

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
    return out_.empty();
  }

  uint16_t Status() override {
    if (!Pending()) Pump();
    const bool carrier = serial_ ? !broken_ && ModemCarrier() : !hungUp_;
    return static_cast<uint16_t>((Pending() ? 0x100 : 0) | (carrier ? 0x80 : 0) |
                                 (out_.empty() ? 0x4000 : 0));
  }

  uint16_t CachedStatus() const override {
    return static_cast<uint16_t>((Pending() ? 0x100 : 0) | (hungUp_ ? 0 : 0x80) |
                                 (out_.empty() ? 0x4000 : 0));
  }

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

  void FlushPart() override { HandOver(tcp_); }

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

  // Reads whatever the kernel holds for us, without blocking; notes a hang-up.
  void Pump() {
    if (hungUp_) return;
    pollfd p{rfd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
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

  // Room to send: the descriptor is writable (or has failed, which the next send reports).
  class RoomWatch final : public Waitable {
   public:
    explicit RoomWatch(const FdLine& l) : l_(l) {}
    int WaitFd() const override { return l_.wfd_; }
    WaitFor WaitKind() const override { return WaitFor::Room; }
    bool Ready() override {
      pollfd p{l_.wfd_, POLLOUT, 0};
      return poll(&p, 1, 0) > 0 && p.revents != 0;
    }

   private:
    const FdLine& l_;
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
      pollfd p{l_.rfd_, POLLRDHUP, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
        l_.hungUp_ = true;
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
    pollfd q{wfd_, POLLOUT, 0};
    poll(&q, 1, -1);  // an ending signal interrupts it (the handlers do not restart calls)
    return true;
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
    while (done < out_.size() && !broken_) {
      const char* p = out_.data() + done;
      const size_t len = out_.size() - done;
      const ssize_t n = socket_ ? send(wfd_, p, len, flags) : write(wfd_, p, len);
      if (n > 0) {
        done += static_cast<size_t>(n);
        sent_ += static_cast<uint64_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitForRoom()) done = out_.size();
      } else {
        broken_ = true;  // EPIPE, ECONNRESET, EIO...
      }
    }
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
  RoomWatch room_{*this};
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
