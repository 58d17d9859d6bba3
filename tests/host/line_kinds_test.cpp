// The caller's line over real descriptors: socket pairs, pipe pairs and ptys.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/fake/map_env.h"
#include "host/line.h"
#include "host/system_clock.h"
#include "tests/support/read_for.h"

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

std::unique_ptr<host::Line> Open(const std::string& value, int port = 0) {
  host::MapEnv env;
  env.Set("QVL_COM" + std::to_string(port + 1), value);
  return host::OpenPort(port, env);
}

// Reads what arrives on fd within a second (up to `want` bytes).
std::string Drain(int fd, size_t want) { return qvltest::ReadFor(fd, want, 1000); }

// Polls the line's status until `pred` holds or a second passes.
template <typename P>
bool Eventually(P pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    poll(nullptr, 0, 5);
  }
  return pred();
}

void WriteAll(int fd, std::string_view s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// Sends, receives and loses the carrier: the same script on every kind of line.
void Exercise(host::Line& line, int callerRead, int callerWrite, Fd& callerSide) {
  ASSERT_TRUE(line.Activate());
  EXPECT_TRUE(line.CarrierPresent());
  EXPECT_FALSE(line.CharReady());
  line.Send("hello");
  line.SendChar('!');
  EXPECT_TRUE(line.OutputEmpty());  // hands the bytes to the kernel
  EXPECT_EQ(Drain(callerRead, 6), "hello!");

  WriteAll(callerWrite, "xy");
  ASSERT_TRUE(Eventually([&] { return line.CharReady(); }));
  EXPECT_TRUE(line.CarrierPresent());  // testing carrier consumes nothing
  EXPECT_TRUE(line.CharReady());
  const host::LineState status = line.Status();
  EXPECT_TRUE(status.received && status.carrier && status.outputEmpty);
  EXPECT_EQ(line.ReceiveChar(), 'x');
  EXPECT_EQ(line.ReceiveChar(), 'y');
  EXPECT_FALSE(line.CharReady());

  // The waitable blocks in the kernel until a byte arrives.
  host::SystemClock clock;
  host::Waitable* sources[] = {&line};
  const int64_t t0 = clock.Ms();
  EXPECT_FALSE(clock.WaitUntil(sources, t0 + 30));
  EXPECT_GE(clock.Ms() - t0, 25);
  WriteAll(callerWrite, "z");
  EXPECT_TRUE(clock.WaitUntil(sources, clock.Ms() + 1000));
  EXPECT_EQ(line.ReceiveChar(), 'z');

  WriteAll(callerWrite, "q");
  ASSERT_TRUE(Eventually([&] { return line.CharReady(); }));
  callerSide.Close();
  EXPECT_TRUE(Eventually([&] { return !line.CarrierPresent(); }));
  EXPECT_TRUE(line.CharReady());  // a byte that came before the hang-up is still there
  EXPECT_EQ(line.ReceiveChar(), 'q');
  EXPECT_TRUE(line.Ready());  // a hang-up wakes a wait
  line.Send("after");         // a broken connection on send is no crash and no signal
  line.Flush();
  EXPECT_FALSE(line.CarrierPresent());
  line.Deactivate();
}

TEST(LineKinds, SocketPairAsOneDescriptor) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Fd door(sv[0]), caller(sv[1]);
  auto line = Open("fd:" + std::to_string(door.fd));
  EXPECT_FALSE(line->UsesControllingTerminal());
  Exercise(*line, caller.fd, caller.fd, caller);
}

TEST(LineKinds, PipePair) {
  int toDoor[2], toCaller[2];
  ASSERT_EQ(pipe(toDoor), 0);
  ASSERT_EQ(pipe(toCaller), 0);
  Fd doorIn(toDoor[0]), callerOut(toDoor[1]), doorOut(toCaller[1]), callerIn(toCaller[0]);
  auto line = Open("fd:" + std::to_string(doorIn.fd) + "," + std::to_string(doorOut.fd), 2);
  Exercise(*line, callerIn.fd, callerOut.fd, callerOut);
  callerIn.Close();
  line->Send("x");  // the reader is gone too: EPIPE, no SIGPIPE
  line->Flush();
}

TEST(LineKinds, PtyByPath) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  Fd m(master), s(slave);
  auto line = Open(std::string(name));
  s.Close();  // the line opened its own descriptor
  // Raw mode: a CR from the caller arrives as CR, an LF sent goes out as LF.
  ASSERT_TRUE(line->Activate());
  WriteAll(m.fd, "\r");
  ASSERT_TRUE(Eventually([&] { return line->CharReady(); }));
  EXPECT_EQ(line->ReceiveChar(), '\r');
  line->Deactivate();
  Exercise(*line, m.fd, m.fd, m);
}

TEST(LineKinds, TelnetFramingOnASocket) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Fd door(sv[0]), caller(sv[1]);
  auto line = Open("telnet:fd:" + std::to_string(door.fd));
  ASSERT_TRUE(line->Activate());
  EXPECT_EQ(Drain(caller.fd, 6), "\xFF\xFB\x01\xFF\xFB\x03");  // WILL ECHO, WILL SGA
  line->Send("a\xFF");
  line->SendChar(0xFF);
  line->Flush();
  EXPECT_EQ(Drain(caller.fd, 5), "a\xFF\xFF\xFF\xFF");
  WriteAll(caller.fd,
           "\xFF\xFD\x18"
           "b\r\n\xFF\xFF");  // DO TERMINAL-TYPE, b, CR LF, 0xFF
  ASSERT_TRUE(Eventually([&] { return line->CharReady(); }));
  std::string got;
  while (got.size() < 3 && Eventually([&] { return line->CharReady(); }))
    got.push_back(static_cast<char>(line->ReceiveChar()));
  EXPECT_EQ(got, "b\r\xFF");
  EXPECT_EQ(Drain(caller.fd, 3), "\xFF\xFC\x18");  // WONT TERMINAL-TYPE
}

TEST(LineKinds, LoweringDtrShutsASocketDown) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Fd door(sv[0]), caller(sv[1]);
  auto line = Open("fd:" + std::to_string(door.fd));
  ASSERT_TRUE(line->Activate());
  line->Send("bye");
  line->SetDtr(false);
  EXPECT_EQ(Drain(caller.fd, 100), "bye");  // then end of file
  EXPECT_TRUE(Eventually([&] { return !line->CarrierPresent(); }));
}

TEST(LineKinds, PortsWithoutACaller) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Fd a(sv[0]), b(sv[1]);
  int wronly = open("/dev/null", O_WRONLY);
  Fd w(wronly);
  int file = open("/proc/self/exe", O_RDONLY);
  Fd f(file);
  int null = open("/dev/null", O_RDWR);
  Fd n(null);
  // driver: activation answers; fault: the reason a misconfigured value reports ("" none).
  struct Case {
    std::string value;
    bool driver;
    std::string fault;
  } cases[] = {
      {"", true, ""},
      {"none", false, ""},
      {"telnet:none", false, ""},
      {"telnet:", false, "no port follows the prefix"},
      {"utf8:telnet:", false, "no port follows the prefix"},
      {"telnet:telnet:fd:1", false, "telnet: is given twice"},
      {"ansiclear:telnet:ansiclear:fd:1", false, "ansiclear: is given twice"},
      {"ansiclear:", false, "no port follows the prefix"},
      {"fd:999", false, "descriptor 999 is not open"},
      {"fd:", false, "fd: takes descriptor numbers (fd:N, fd:R,W)"},
      {"fd:3x", false, "fd: takes descriptor numbers (fd:N, fd:R,W)"},
      {"fd:" + std::to_string(a.fd) + ",", false, "fd: takes descriptor numbers (fd:N, fd:R,W)"},
      {"fd:" + std::to_string(wronly), false,
       "descriptor " + std::to_string(wronly) + " is open for writing only"},
      {"fd:" + std::to_string(a.fd) + "," + std::to_string(file), false,
       "descriptor " + std::to_string(file) + " is open for reading only"},
      {"fd:" + std::to_string(file) + "," + std::to_string(a.fd), false,
       "descriptor " + std::to_string(file) + " is not a socket, pipe or terminal"},
      {"/nonexistent/tty", false, "the device cannot be opened (No such file or directory)"},
      // A character device that is no terminal carries no call, as a descriptor or a path.
      {"/dev/null", false, "not a serial device or pty"},
      {"fd:" + std::to_string(null), false,
       "descriptor " + std::to_string(null) + " is not a socket, pipe or terminal"},
      {"COM1", false, "not a port value (none, stdio, fd:N, fd:R,W, /dev/...)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.value + "'");
    auto line = Open(c.value, 1);
    EXPECT_EQ(line->Activate(), c.driver);
    EXPECT_EQ(line->Fault().value_or(""), c.fault);
    EXPECT_FALSE(line->CharReady());
    EXPECT_FALSE(line->CarrierPresent());
    EXPECT_TRUE(line->OutputEmpty());
    line->Send("lost");
    line->Deactivate();
  }
  host::MapEnv unset;
  EXPECT_TRUE(host::OpenPort(3, unset)->Activate());  // unset = idle
  EXPECT_FALSE(host::OpenPort(4, unset)->Activate());
}

TEST(LineKinds, StdioIsTheControllingSide) {
  // The standard streams on a socket for the test (as a board hands them over), then back.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Fd a(sv[0]), b(sv[1]), in(dup(0)), out(dup(1));
  dup2(sv[1], 0);
  dup2(sv[1], 1);
  auto line = Open("stdio");
  const bool usable = line->Activate();
  const bool controlling = line->UsesControllingTerminal();
  line.reset();
  dup2(in.fd, 0);
  dup2(out.fd, 1);
  EXPECT_TRUE(usable);
  EXPECT_TRUE(controlling);
}

}  // namespace
