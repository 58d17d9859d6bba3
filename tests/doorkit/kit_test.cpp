// Kit start-up, the exit procedure, the serial-driver operations and the kit's texts.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/exit.h"
#include "doorkit/fossil.h"
#include "doorkit/kit_text.h"
#include "host/errors.h"
#include "tests/doorkit/kit_fixture.h"

using namespace kit1test;

namespace {

std::string ReadNow(int fd) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 20) > 0) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

struct SocketCaller {
  int door = -1, caller = -1;
  SocketCaller() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
  }
  ~SocketCaller() {
    close(door);
    if (caller >= 0) close(caller);
  }
  std::string Value() const { return "fd:" + std::to_string(door); }
};

TEST(KitStartup, Defaults) {
  KitRig r;
  EXPECT_EQ(r.k.State.RunStartDate, "Mon, Mar 7, 1994");
  EXPECT_EQ(r.k.State.RunStartTime, "09:05:00");
  EXPECT_EQ(r.screen.GrowDelay, 100);
  EXPECT_TRUE(r.k.ExitInstalled);
  ASSERT_NE(r.k.Signals, nullptr);
  EXPECT_FALSE(r.k.Signals->Ready());
  EXPECT_TRUE(r.k.State.LocalMode);
  EXPECT_EQ(r.k.State.PageLength, 24);
  EXPECT_EQ(r.k.State.MenuName, "TOP");
  EXPECT_FALSE(r.k.State.OutBuffered);
}

TEST(KitStartup, OutBuffSetting) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"ON", true},   {"on", true},   {"On", true},
               {"ON1", false}, {"OFF", false}, {"YES", false},
               {"", false},    {" ON", false}, {"ONONONONONONON", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    KitRig r;
    r.env.Set("OUTBUFF", c.value);
    kit::ReadOutBuffSetting(r.k);
    EXPECT_EQ(r.k.State.OutBuffered, c.on);
  }
}

TEST(KitExit, RunsOnEveryEndingInOrder) {
  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
    bool fault;
  } cases[] = {
      {"return", [] {}, 0, false},
      {"halt", [] { qvl::Halt(3); }, 3, false},
      {"file error", [] { throw host::FileError(101, "x"); }, 101, true},
      {"fault", [] { throw std::runtime_error("boom"); }, kit::kFaultInternal, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KitRig r;
    std::vector<std::string> order;
    r.k.State.ExitHook = [&] { order.push_back("hook " + std::to_string(r.k.Exit.Code)); };
    EXPECT_EQ(kit::RunKit(r.k, c.body), c.code);
    EXPECT_EQ(order, std::vector<std::string>{"hook " + std::to_string(c.code)});
    EXPECT_EQ(r.k.Exit.Fault.has_value(), c.fault);
    EXPECT_EQ(r.Row(1), "\xFE De-initializing FOSSIL");
    EXPECT_EQ(r.console.finalLines, std::vector<std::string>{"\xFE De-initializing FOSSIL"});
    kit::KitExit(r.k);  // once only
    EXPECT_EQ(order.size(), 1u);
  }
}

TEST(KitExit, KeepFossilAndAnEndingInsideTheExit) {
  KitRig r;
  r.k.State.KeepFossil = true;
  r.k.State.QuickFormat = true;  // the file has gone: conversion ends with code 4
  r.k.State.ExitInfoPath = "/nonexistent/exitinfo.bbs";
  bool hook = false;
  r.k.State.ExitHook = [&] { hook = true; };
  EXPECT_EQ(kit::RunKit(r.k, [] {}), 4);
  EXPECT_EQ(r.k.Exit.FailedStep, kit::ExitStep::kExitInfoForm);
  EXPECT_TRUE(hook);  // later steps still run
  EXPECT_TRUE(r.console.finalLines.size() == 1 &&
              r.console.finalLines[0].find("QuickBBS") != std::string::npos);
}

TEST(KitFossil, IdleAndMissingDrivers) {
  KitRig r;  // QVL_COM1 unset: idle line
  EXPECT_TRUE(kit::InitFossil(r.k));
  EXPECT_TRUE(r.k.State.FossilPresent);
  EXPECT_FALSE(kit::CharReady(r.k));
  EXPECT_FALSE(kit::CarrierPresent(r.k));
  EXPECT_TRUE(kit::OutputEmpty(r.k));
  EXPECT_EQ(r.k.State.LineStatus[0], kit::kStatusOutputEmpty);
  kit::SendChar(r.k, 'a');
  kit::DeinitFossil(r.k);
  EXPECT_FALSE(r.k.State.FossilPresent);

  r.env.Set("QVL_COM3", "none");
  r.k.State.ComPort = 2;
  EXPECT_FALSE(kit::InitFossil(r.k));
  EXPECT_FALSE(r.k.State.FossilPresent);
}

TEST(KitFossil, EveryCallGoesToComPort) {
  KitRig r;
  std::vector<int> opened;
  r.k.OpenPort = [&](int port) {
    opened.push_back(port);
    return host::MakeIdleLine(true);
  };
  r.k.State.ComPort = 2;
  kit::InitFossil(r.k);
  kit::CharReady(r.k);
  kit::SendChar(r.k, 'x');
  kit::DeinitFossil(r.k);
  EXPECT_EQ(opened, std::vector<int>{2});
  EXPECT_EQ(r.k.State.LineStatus[2], kit::kStatusOutputEmpty);
}

// Unbuffered, a byte leaves at once and text at the end of its line.
TEST(KitFossil, UnbufferedSendsBytesAtOnceAndTextByLines) {
  SocketCaller s;
  KitRig r;
  r.env.Set("QVL_COM1", s.Value());
  ASSERT_TRUE(kit::InitFossil(r.k));
  kit::SendChar(r.k, 'a');
  EXPECT_EQ(ReadNow(s.caller), "a");
  kit::SendText(r.k, "bc");
  EXPECT_EQ(ReadNow(s.caller), "");
  kit::SendText(r.k, "d\r\n");
  EXPECT_EQ(ReadNow(s.caller), "bcd\r\n");
  EXPECT_EQ(r.k.State.LineStatus[0] & (kit::kStatusCarrier | kit::kStatusOutputEmpty),
            kit::kStatusCarrier | kit::kStatusOutputEmpty);

  ASSERT_EQ(write(s.caller, "k", 1), 1);
  host::Waitable* sources[] = {&kit::LineWaitable(r.k)};
  EXPECT_TRUE(r.clock.WaitUntil(sources, r.clock.Ms() + 1000));
  EXPECT_TRUE(kit::CharReady(r.k));
  EXPECT_EQ(r.k.State.LineStatus[0] & kit::kStatusCharReady, kit::kStatusCharReady);
  EXPECT_EQ(kit::ReceiveChar(r.k), 'k');

  kit::LowerDtr(r.k);  // hang-up
  EXPECT_FALSE(kit::CarrierPresent(r.k));
  kit::SendChar(r.k, 'z');  // no wait without carrier, no signal
}

TEST(KitFossil, BufferedCollectsUntilFlushed) {
  SocketCaller s;
  KitRig r;
  r.env.Set("QVL_COM1", "telnet:" + s.Value());
  r.env.Set("OUTBUFF", "on");
  kit::ReadOutBuffSetting(r.k);
  ASSERT_TRUE(kit::InitFossil(r.k));
  ReadNow(s.caller);  // the telnet greeting
  kit::SendChar(r.k, 'a');
  kit::SendText(r.k, "b\xFF");
  EXPECT_EQ(ReadNow(s.caller), "");
  kit::FlushOutput(r.k);
  EXPECT_EQ(ReadNow(s.caller), "ab\xFF\xFF");
  kit::SendText(r.k, std::string(5000, 'x'));  // large output goes in blocks by itself
  EXPECT_GE(ReadNow(s.caller).size(), 4096u);
}

TEST(KitText, DatesTimesFlagsAndNames) {
  EXPECT_EQ(kit::DateText({2024, 12, 25, 0, 0, 0, 3}), "Wed, Dec 25, 2024");
  EXPECT_EQ(kit::DateText({1999, 1, 1, 0, 0, 0, 5}), "Fri, Jan 1, 1999");
  EXPECT_EQ(kit::TimeText({1994, 1, 1, 23, 59, 7, 6}), "23:59:07");
  EXPECT_EQ(kit::FlagBitsText(0), "--------");
  EXPECT_EQ(kit::FlagBitsText(5), "X-X-----");
  EXPECT_EQ(kit::FlagBitsText(128), "-------X");
  EXPECT_EQ(kit::FlagBitsText(255), "XXXXXXXX");
  struct {
    const char *in, *out;
  } names[] = {{"JOHN MC-DONALD", "John Mc-Donald"},
               {"john  o'BRIEN", "John  O'brien"},
               {"-abc", "-Abc"},
               {"3RD", "3rd"},
               {"", ""}};
  for (const auto& n : names) EXPECT_EQ(kit::ProperName(n.in), n.out) << n.in;
  EXPECT_EQ(kit::UpperString("abc-z1\x84"), "ABC-Z1\x84");
}

}  // namespace
