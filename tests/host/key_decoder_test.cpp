// Terminal input bytes and the PC key bytes they become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/key_decoder.h"

namespace {

std::vector<int> Decode(const std::string& bytes, bool utf8 = true, bool timeout = true,
                        host::KeySource source = host::KeySource::kTerminal) {
  host::KeyDecoder d(utf8, source);
  for (char c : bytes) d.Feed(static_cast<uint8_t>(c));
  if (timeout) d.Timeout();
  return {d.keys.begin(), d.keys.end()};
}

TEST(TerminalKeys, SequencesToPcKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"plain", "aZ1 ", {'a', 'Z', '1', ' '}},
      {"enter, tab, ctrl", "\r\t\x01", {13, 9, 1}},
      {"DEL is backspace", "\x7f", {8}},
      {"lone ESC", "\x1b", {27}},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[D\x1b[C", {0, 72, 0, 80, 0, 75, 0, 77}},
      {"arrows SS3", "\x1bOA\x1bOB", {0, 72, 0, 80}},
      {"modified arrow", "\x1b[1;5A", {0, 72}},
      {"home end xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"home end vt/linux", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F1 vt", "\x1b[11~", {0, 59}},
      {"F5-F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"F11 F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
      {"linux F1 F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      {"shift tab", "\x1b[Z", {0, 15}},
      {"alt letters ESC",
       "\x1bh\x1bJ\x1b"
       "c\x1b"
       "d\x1bq\x1bm",
       {0, 35, 0, 36, 0, 46, 0, 32, 0, 16, 0, 50}},
      {"alt digit",
       "\x1b"
       "1\x1b"
       "0",
       {0, 120, 0, 129}},
      {"alt other", "\x1b.", {27, '.'}},
      {"alt O by timeout", "\x1bO", {0, 24}},
      {"ESC ESC", "\x1b\x1b", {27, 27}},
      {"unknown CSI dropped", "\x1b[99~x\x1b[?1;2cy", {'x', 'y'}},
      {"ESC [ by hand", "\x1b[", {27, '['}},
      {"utf8 to cp437", "\xc3\xa9\xe2\x95\x94", {0x82, 0xC9}},
      {"utf8 without cp437 form dropped", "\xe2\x82\xacx", {'x'}},
      {"utf8 glyphs of control codes are no keys", "\xe2\x99\xaa\xe2\x8c\x82\xe2\x98\xbax", {'x'}},
      {"meta bit in utf8 mode", "\xe8q", {0, 35, 'q'}},
      {"keypad enter", "\x1bOM", {13}},
      {"ctrl-@ is 0,3, never a lone 0", std::string("\0#", 2), {0, 3, '#'}},
      {"alt ctrl-@", std::string("\x1b\0", 2), {0, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  EXPECT_EQ(Decode("\xe8\xe1", false), (std::vector<int>{0, 35, 0, 30}))
      << "meta bit, 8-bit terminal";
}

// A caller's keys: the same sequences, but no Alt, no mouse, high bytes and the PC terminal
// programs' 0 + scan code as they are.
TEST(TerminalKeys, CallerSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
    std::vector<int> keys;
  } cases[] = {
      {"Up Right F1 CSI", "\x1b[A\x1b[C\x1b[11~", false, {0, 72, 0, 77, 0, 59}},
      {"Up Right F1 SS3", "\x1bOA\x1bOC\x1bOP", false, {0, 72, 0, 77, 0, 59}},
      {"keys typed ahead around a sequence", "ab\x1b[Bc", false, {'a', 'b', 0, 80, 'c'}},
      {"ESC letter is ESC and the letter", "\x1bh\x1bOx", false, {27, 'h'}},
      {"ESC O by timeout", "\x1bO", false, {27, 'O'}},
      {"ESC ESC [A", "\x1b\x1b[A", false, {27, 0, 72}},
      {"high bytes are cp437", "\x82\xc9\xe8", false, {0x82, 0xC9, 0xE8}},
      {"DEL stays DEL", "\x7f", false, {127}},
      {"doorway 0 + scan", std::string("\0H\0;", 4), false, {0, 72, 0, 59}},
      {"lone 0 at the end", std::string("\0", 1), false, {0, 3}},
      {"no mouse", "\x1b[<0;5;5Mz\x1b[M", false, {'z'}},
      {"utf8 folded", "\xc3\xa9\xe2\x95\x94", true, {0x82, 0xC9}},
      {"utf8 unmapped and stray bytes dropped", "\xe2\x82\xac\xe8q\xc3", true, {'q'}},
      {"utf8 with sequences", "\xe2\x95\x9a\x1b[D", true, {0xC8, 0, 75}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.bytes, c.utf8, true, host::KeySource::kCaller), c.keys) << c.name;
}

// A control sequence of more than kMostSequenceBytes is junk: it gives nothing, nor does its
// rest up to its final byte; whatever ends it otherwise is a key again.
TEST(TerminalKeys, OverlongSequencesAreDropped) {
  const std::string csi = "\x1b[";
  const std::string longest = csi + std::string(252, '0') + "3~";  // 256 bytes: Del
  ASSERT_EQ(longest.size(), host::kMostSequenceBytes);
  const std::string digits(100000, '7');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"the longest sequence is a key", longest + "x", {0, 83, 'x'}},
      {"one byte more is junk", csi + std::string(253, '0') + "3~x", {'x'}},
      {"junk to its final byte", csi + digits + ";" + digits + "~x", {'x'}},
      {"junk left open by timeout", csi + digits, {}},
      {"junk ended by a sequence", csi + digits + "\x1b[A", {0, 72}},
      {"junk ended by a control", csi + digits + "\r", {13}},
  };
  for (const auto source : {host::KeySource::kTerminal, host::KeySource::kCaller})
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes, true, true, source), c.keys) << c.name;
}

// Only what RFC 3629 calls UTF-8 is a character: an overlong form, a surrogate or a code
// point past U+10FFFF gives nothing from a caller (each of its bytes is a stray byte).
TEST(TerminalKeys, InvalidUtf8IsNoCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"overlong A in three bytes", "\xe0\x81\x81z", {'z'}},
      {"overlong A in four bytes", "\xf0\x80\x81\x81z", {'z'}},
      {"overlong digit 1", "\xe0\x80\xb1z", {'z'}},
      {"overlong A in two bytes", "\xc1\x81z", {'z'}},
      {"surrogate", "\xed\xa0\x80z", {'z'}},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80z", {'z'}},
      {"shortest three-byte and largest two-byte forms", "\xe2\x94\x82\xdf\xbfz", {0xB3, 'z'}},
      {"last before the surrogates", "\xed\x9f\xbfz", {'z'}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.bytes, true, true, host::KeySource::kCaller), c.keys) << c.name;
  // From the terminal a byte that starts no character is a meta key, as before.
  EXPECT_EQ(Decode("\xe0\x81\x81"), (std::vector<int>{27, '`', 27, 1, 27, 1}));
}

// A trace sees each sequence that gives no key.
TEST(TerminalKeys, DroppedSequencesAreReported) {
  host::KeyDecoder d(true, host::KeySource::kCaller);
  std::vector<std::string> dropped;
  d.onDrop = [&](std::string_view bytes) { dropped.emplace_back(bytes); };
  for (char c : std::string("\x1b[99~a\x1b[1:2Ab\xe0\x81\x1b[A")) d.Feed(static_cast<uint8_t>(c));
  d.Timeout();
  EXPECT_EQ((std::vector<int>{d.keys.begin(), d.keys.end()}), (std::vector<int>{'a', 'b', 0, 72}));
  EXPECT_EQ(dropped, (std::vector<std::string>{"\x1b[99~", "\x1b[1:2A", "\xe0", "\x81"}));
}

TEST(TerminalKeys, EscWaitsForItsFollowUp) {
  host::KeyDecoder d;
  d.Feed(0x1b);
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(d.keys.empty());
  d.Feed('[');
  d.Feed('A');
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ((std::vector<int>{d.keys.begin(), d.keys.end()}), (std::vector<int>{0, 72}));
  d.keys.clear();
  d.Feed(0xc3);  // half a UTF-8 character waits too
  EXPECT_TRUE(d.Pending());
  d.Feed(0xa9);
  EXPECT_EQ((std::vector<int>{d.keys.begin(), d.keys.end()}), (std::vector<int>{0x82}));
}

TEST(TerminalKeys, MouseReports) {
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    host::MouseEvent ev;
  } cases[] = {
      {"SGR left press", "\x1b[<0;12;7M", 1, {true, false, 12, 7}},
      {"SGR right press", "\x1b[<2;80;25M", 1, {false, true, 80, 25}},
      {"SGR release ignored", "\x1b[<0;12;7m", 0, {}},
      {"SGR wheel up", "\x1b[<64;5;5M", 1, {false, false, 40, 1}},
      {"SGR wheel down", "\x1b[<65;5;5M", 1, {false, false, 40, 25}},
      {"X10 left",
       std::string("\x1b[M") + char(32) + char(32 + 3) + char(32 + 4),
       1,
       {true, false, 3, 4}},
      {"X10 right",
       std::string("\x1b[M") + char(32 + 2) + char(32 + 80) + char(32 + 25),
       1,
       {false, true, 80, 25}},
      {"X10 middle ignored", std::string("\x1b[M") + char(32 + 1) + char(33) + char(33), 0, {}},
      {"X10 release", std::string("\x1b[M") + char(35) + char(33) + char(33), 0, {}},
  };
  for (const auto& c : cases) {
    host::KeyDecoder d;
    for (char b : c.bytes) d.Feed(static_cast<uint8_t>(b));
    d.Timeout();
    EXPECT_TRUE(d.keys.empty()) << c.name;
    ASSERT_EQ(static_cast<int>(d.mice.size()), c.count) << c.name;
    if (c.count) {
      const host::MouseEvent& m = d.mice.front();
      EXPECT_EQ(m.left, c.ev.left) << c.name;
      EXPECT_EQ(m.right, c.ev.right) << c.name;
      EXPECT_EQ(m.col, c.ev.col) << c.name;
      EXPECT_EQ(m.row, c.ev.row) << c.name;
    }
  }
}

TEST(TerminalKeys, Cp437RoundTrip) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x20) continue;
    EXPECT_EQ(host::UnicodeToCp437(host::Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(host::Cp437ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(host::Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(host::Cp437ToUtf8("\xb3"
                              "a"),
            "\xe2\x94\x82"
            "a");
}

}  // namespace
