// Key input from either side, sysop and user key tables, yes/no, phone entry, line input.
#include <gtest/gtest.h>

#include "doorkit/input.h"
#include "doorkit/key_tables.h"
#include "doorkit/line_input.h"
#include "doorkit/output.h"
#include "tests/doorkit/caller_fixture.h"

namespace {

using kit2test::Rig;

TEST(GetKey, LocalF1RunsTheSysopProcedureCallerF1IsReturned) {
  Rig r;
  int runs = 0;
  kit::SetKeyEntry(r.k.State.SysopKeys, 5, 59, [&] { ++runs; });
  r.k.State.SysopKeysOn = true;

  r.console.QueueExtended(59);
  r.console.QueueKeys("k");
  EXPECT_EQ(kit::GetKey(r.k), 'k');  // F1 ran its procedure and was not returned
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(r.k.State.Keys.LastKeyLocal());

  r.Type(std::string("\0;", 2));  // the caller sends 0, 59
  EXPECT_EQ(kit::GetKey(r.k), 59);
  EXPECT_TRUE(r.k.State.Keys.ExtendedKey());
  EXPECT_FALSE(r.k.State.Keys.LastKeyLocal());
  EXPECT_EQ(runs, 1);

  r.console.QueueExtended(72);  // no entry: returned
  EXPECT_EQ(kit::GetKey(r.k), 72);
  EXPECT_TRUE(r.k.State.Keys.ExtendedKey());
}

TEST(GetKey, UserKeysServeBothSides) {
  Rig r;
  int runs = 0;
  kit::SetKeyEntry(r.k.State.UserKeys, 1, 60, [&] { ++runs; });
  r.k.State.UserKeysOn = true;
  r.Type(std::string("\0<", 2));
  r.Type("a");
  EXPECT_EQ(kit::GetKey(r.k), 'a');
  EXPECT_EQ(runs, 1);
}

TEST(GetKey, LocalModeReadsOnlyTheKeyboard) {
  Rig r(false);
  r.console.QueueKeys("z");
  EXPECT_EQ(kit::GetKey(r.k), 'z');
}

TEST(GetKey, WaitBlocksInsteadOfSpinning) {
  Rig r;
  r.k.State.IdleLimit = 5;
  const int before = r.clock.Waits();
  r.clock.At(r.clock.Ms() + 30, [&] { r.Type("w"); });
  EXPECT_EQ(kit::GetKey(r.k), 'w');
  EXPECT_EQ(r.clock.Waits() - before, 1);  // one block, woken by the key
}

TEST(AskYesNo, AcceptsOnlyYOrNAndErasesThePrompt) {
  Rig r;
  r.Type("x\rn");
  EXPECT_EQ(kit::AskYesNo(r.k, "Ok?", 11), 'N');
  std::string erase;
  for (int i = 0; i < 4; ++i) erase += "\b \b";
  EXPECT_EQ(r.Received(), "Ok?N" + erase);
  EXPECT_EQ(r.Row(1), "");
  r.console.QueueKeys("y");
  EXPECT_EQ(kit::AskYesNo(r.k, "Ok?", 11), 'Y');
}

TEST(InputPhone, DigitsSeparatorsAndBackspace) {
  Rig r;
  r.k.State.Graphics = true;
  r.k.State.CurFore = 11;  // the remembered colour: no sequence is sent for the echo
  // "12" then a letter and Enter (ignored), "3" gives ")", backspace removes 3 and ")".
  r.Type("12a\r3\b3456\b67890123");
  EXPECT_EQ(kit::InputPhone(r.k), "123-456-7890");
  const std::string got = r.Received();
  EXPECT_EQ(got.find('\x1b'), std::string::npos);
  EXPECT_EQ(got, "(123)\b \b\b \b3)456-\b \b\b \b6-7890 \r\n");
  EXPECT_EQ(r.Row(1), "(123)456-7890");
  r.Type("x");
  EXPECT_EQ(kit::GetKey(r.k), '1');  // the typed-ahead rest stays for later reads
}

TEST(InputLine, WrapCarriesThePartialWord) {
  Rig r;
  r.Type("abc defghij");
  EXPECT_EQ(kit::InputLine(r.k, 10, 8, 7), "abc ");
  EXPECT_EQ(r.k.State.WrapText, "defghij");
  r.Type("k\r");
  EXPECT_EQ(kit::InputLine(r.k, 10, 8, 7), "defghijk");
  EXPECT_EQ(r.k.State.WrapText, "");
}

TEST(InputLine, Cases) {
  struct Case {
    int maxLen;
    std::string keys, line, wrap;
  };
  const Case cases[] = {
      {5, "abcdef", "abcdef", ""},     // no blank: one character more
      {10, "ab\bc\r", "ac", ""},       // backspace
      {10, "\b\bx\r", "x", ""},        // backspace on an empty line
      {10, "a\tb\r", "a    b", ""},    // tab of 4
      {10, "a\x01\x80z\r", "az", ""},  // control and high characters ignored
      {6, "a bcdef", "a ", "bcdef"},
      {0, std::string(78, 'x'), std::string(78, 'x'), ""},  // 0 means 77
  };
  for (const auto& c : cases) {
    Rig r;
    r.Type(c.keys);
    EXPECT_EQ(kit::InputLine(r.k, c.maxLen, 4, 7), c.line) << c.keys;
    EXPECT_EQ(r.k.State.WrapText, c.wrap) << c.keys;
  }
}

TEST(InputLine, EchoAndErasedPartialWord) {
  Rig r;
  r.Type("abc defghij");
  kit::InputLine(r.k, 10, 8, 7);
  std::string erase;
  for (int i = 0; i < 7; ++i) erase += "\b \b";
  EXPECT_EQ(r.Received(), "abc defghi" + erase + "\r\n");
  EXPECT_EQ(r.Row(1), "abc");
}

}  // namespace
