// The text-screen tokenizer: which bytes make a code, what it does, and how long text runs.
#include "doorkit/screen_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = kit::ScreenToken::Kind;

// The tokens of a screen as "kind:bytes" (data codes as "kind:bytes/letter").
std::string Tokens(std::string_view data, bool countLines, size_t most = 4096) {
  static const char* const kNames[] = {"text", "line", "clear", "wait", "caller", "system"};
  kit::ScreenCodes codes(data, countLines);
  std::string out;
  while (!codes.Done()) {
    const kit::ScreenToken t = codes.Next(most);
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(t.kind)];
    out += ':' + std::string(t.bytes);
    if (t.hasLetter) out += std::string("/") + t.letter;
  }
  return out;
}

TEST(ScreenCodes, CodesAndWhatTheyTakeAlong) {
  struct Case {
    std::string in;
    bool countLines;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd", false, "text:ab\r\ncd"},
      {"ab\r\ncd", true, "text:ab line:\r\n text:cd"},
      {"a\r\x1b[2Jb", false, "text:a clear:\r\x1b[2J text:b"},  // the CR goes with the clear
      {"\x1b[1m\x1b[2K", false, "text:\x1b[1m\x1b[2K"},         // passed on as they are
      {"\x1b[\x01x", false, "wait:\x1b[\x01 text:x"},
      {"\r\x06"
       "A!",
       false,
       "caller:\r\x06"
       "A/A text:!"},
      {"\x0bRz", true, "system:\x0bR/R text:z"},
      {"a\x0b", false, "text:a system:\x0b"},  // the file ends before the letter
      {"\r\r\n", true, "text:\r\r\n"},         // a CR takes the next byte along, even a CR
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.in, c.countLines), c.want) << c.in;
}

TEST(ScreenCodes, TextRunsHoldWholeCodesWithinTheirRoom) {
  EXPECT_EQ(Tokens("abcdef", false, 4), "text:abcd text:ef");
  // A code that does not fit ends the run; alone it comes whole, longer than the room.
  EXPECT_EQ(Tokens("ab\x1b[1m", false, 4), "text:ab text:\x1b[1m");
  EXPECT_EQ(Tokens("\x1b[1mx", false, 2), "text:\x1b[1 text:mx");
}

// Long text is passed over in steps: a code is found wherever it sits in it, with the CR or
// escape bytes it takes along, also right after a colour sequence and at a step's edge.
TEST(ScreenCodes, CodesAnywhereInLongText) {
  struct Code {
    std::string bytes, want;
  };
  const std::vector<Code> codes = {
      {"\x1b[2J", "clear:\x1b[2J"},
      {"\r\x1b[2J", "clear:\r\x1b[2J"},
      {"\x06"
       "A",
       "caller:\x06"
       "A/A"},
      {"\r\x0bR", "system:\r\x0bR/R"},
      {"\x1b[\x01", "wait:\x1b[\x01"},
  };
  for (const Code& code : codes) {
    for (size_t offset = 0; offset < 70; ++offset) {
      const std::string before = std::string(offset, 'a') + "\x1b[0;31m2" + "b\r\n";
      const std::string data = before + code.bytes + "tail 2";
      EXPECT_EQ(Tokens(data, false), "text:" + before + " " + code.want + " text:tail 2")
          << offset << " " << code.want;
    }
  }
}

}  // namespace
