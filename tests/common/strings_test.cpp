#include "common/strings.h"

#include <gtest/gtest.h>

namespace {

using namespace qvl;

TEST(Strings, ReplaceAndRemove) {
  std::string s;
  ReplaceChar(s, '-', '/');
  EXPECT_EQ(s, "");
  s = "01-15-94";
  ReplaceChar(s, '-', '/');
  EXPECT_EQ(s, "01/15/94");
  ReplaceChar(s, 'x', 'y');
  EXPECT_EQ(s, "01/15/94");
  s = "312-555-0147";
  RemoveChar(s, '-');
  EXPECT_EQ(s, "3125550147");
  s = "---";
  RemoveChar(s, '-');
  EXPECT_EQ(s, "");
}

TEST(Strings, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperString("John o'Brien \x84x"), "JOHN O'BRIEN \x84X");
  EXPECT_EQ(LowerString("JOHN \x8E"), "john \x8E");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"JOHN SMITH", "John Smith"},
      {"o'brien", "O'brien"},
      {"jean-luc", "Jean-luc"},
      {"3rd", "3Rd"},
      {"", ""},
      {"   ", "   "},
      {"MC DONALD", "Mc Donald"},
      {"  a  b", "  A  B"},
      {"JOHN MC-DONALD", "John Mc-donald"},
  };
  for (const Case& c : cases) EXPECT_EQ(CapitalizeWords(c.in), c.out) << c.in;
}

TEST(Strings, CenterString) {
  EXPECT_EQ(CenterString("abc", 7, ' '), "  abc  ");
  EXPECT_EQ(CenterString("abc", 6, ' '), " abc  ");
  EXPECT_EQ(CenterString("abcdefghi", 5, ' '), "cdefg");
  EXPECT_EQ(CenterString("abcdefghij", 5, '*'), "cdefg");
  EXPECT_EQ(CenterString("abc", 0, ' '), "");
  EXPECT_EQ(CenterString("", 3, '-'), "---");
}

TEST(Strings, WordsOfBlankSeparatedText) {
  EXPECT_EQ(WordStart("01 15 94", 1, 2), 4);
  EXPECT_EQ(WordStart("01 15 94", 5, 1), 5);  // a word starts at the start position itself
  EXPECT_EQ(WordStart("01 15 94", 9, 1), 0);
  EXPECT_EQ(WordStart("", 1, 1), 0);
  EXPECT_EQ(WordStart("a b", 1, 0), 0);
  struct Case {
    const char* text;
    int first, count;
    const char* out;
  } cases[] = {
      {"01 15 94", 1, 1, "01"},
      {"01 15 94", 2, 1, "15"},
      {"01 15 94", 3, 1, "94"},
      {"  lead word", 1, 1, "lead"},
      {"a b  ", 1, 5, "a b  "},
      {"a b c", 4, 1, ""},
      {"one  two three", 1, 2, "one  two"},
      {"", 1, 1, ""},
      {"x y", 2, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractWords(c.text, c.first, c.count), c.out)
        << c.text << " " << c.first << " " << c.count;
}

}  // namespace

namespace {

TEST(Strings, SameIgnoringCaseComparesAsciiLettersOnly) {
  EXPECT_TRUE(qvl::SameIgnoringCase("John McDonald", "JOHN MCDONALD"));
  EXPECT_TRUE(qvl::SameIgnoringCase("", ""));
  EXPECT_FALSE(qvl::SameIgnoringCase("John Smith", "John Smith "));
  EXPECT_FALSE(qvl::SameIgnoringCase("\x81", "\x9A"));  // u and U umlaut: not ASCII letters
  EXPECT_FALSE(qvl::SameIgnoringCase("A@", "a`"));      // 0x40 / 0x60 are not letters
}

TEST(Strings, VisibleTextDisarmsControlsAndShowsCodePage437) {
  struct Case {
    std::string in;
    const char* utf8;
    const char* plain;
  } cases[] = {
      {"John Smith", "John Smith", "John Smith"},
      // A title-setting sequence and the clipboard one: no ESC or BEL is left.
      {"\x1b]0;owned\x07", "^[]0;owned^G", "^[]0;owned^G"},
      {"\x1b]52;c;SGVsbG8=\x1b\\", "^[]52;c;SGVsbG8=^[\\", "^[]52;c;SGVsbG8=^[\\"},
      {std::string("A\0B\x7f\x1f", 5), "A^@B^?^_", "A^@B^?^_"},
      // 0x9B (a C1 CSI to an 8-bit terminal) is the cent sign of code page 437.
      {"\x9b"
       "31m",
       "\xc2\xa2"
       "31m",
       "M-^[31m"},
      {"Jos\x82 \xcd\xb0", "Jos\xc3\xa9 \xe2\x95\x90\xe2\x96\x91", "JosM-^B M-MM-0"},
      {"\xff\xfe", "\xc2\xa0\xe2\x96\xa0", "M-^?M-~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvl::VisibleText(c.in, true), c.utf8);
    const std::string plain = qvl::VisibleText(c.in, false);
    EXPECT_EQ(plain, c.plain);
    for (char ch : plain) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << plain;
  }
}

// For a screen of code page 437 cells: controls disarmed, every other byte kept for its glyph.
TEST(Strings, VisibleControlsKeepsCodePage437Bytes) {
  EXPECT_EQ(qvl::VisibleControls("Eve\x1b[2J\x07 Jos\x82 \x9b\xcd\x7f"),
            "Eve^[[2J^G Jos\x82 \x9b\xcd^?");
  EXPECT_EQ(qvl::VisibleControls("John Smith"), "John Smith");
}

}  // namespace
