// The log writer: the exact entry text, creation, and the end-of-file mark rule, which looks
// only at the last 128 bytes.
#include "analyzer/expiry_log.h"

#include <gtest/gtest.h>

#include "host/errors.h"
#include "tests/support/temp_dir.h"

namespace {

qvl::analyzer::LogEntry Entry(int64_t recordNo, const std::string& name, uint16_t oldLevel) {
  return qvl::analyzer::LogEntry{recordNo, name, "01 15 94", "01/15/95", oldLevel, 10};
}

TEST(FormatLogEntry, IsThreeCrLfLinesWithSingleBlanks) {
  EXPECT_EQ(qvl::analyzer::FormatLogEntry(Entry(0, "John Smith", 255)),
            "Expired Account 0 UserName John Smith\r\n"
            "DateOn 01 15 94 Expired 01/15/95 Security Level 255 New Security 10\r\n"
            "\r\n");
}

TEST(ExpiryLog, CreatesAndAppends) {
  qvltest::TempDir dir;
  {
    qvl::analyzer::ExpiryLog log(dir.Path());
    log.Append(Entry(3, "Ann Lee", 20));
    log.Close();
    log.Append(Entry(4, "Bo Ray", 30));  // opens again after a close
  }
  EXPECT_EQ(dir.Read("QVL1.log"),
            "Expired Account 3 UserName Ann Lee\r\n"
            "DateOn 01 15 94 Expired 01/15/95 Security Level 20 New Security 10\r\n"
            "\r\n"
            "Expired Account 4 UserName Bo Ray\r\n"
            "DateOn 01 15 94 Expired 01/15/95 Security Level 30 New Security 10\r\n"
            "\r\n");
}

TEST(ExpiryLog, EndOfFileMarkRule) {
  const std::string entry =
      "Expired Account 1 UserName Ann Lee\r\n"
      "DateOn 01 15 94 Expired 01/15/95 Security Level 20 New Security 10\r\n"
      "\r\n";
  const std::string old = "old line\r\n";
  struct Case {
    std::string before, after;
  } cases[] = {
      {old + "\x1a", old + entry},                             // an editor's mark goes
      {old + "\x1a\x1a\x1a", old + entry},                     // the whole run of marks at the end
      {std::string(300, '\x1a'), entry},                       // however long it is
      {old + "\x1a\x1a junk", old + "\x1a\x1a junk" + entry},  // 26 before text is content
      {"Expired Account 1 UserName Ann\x1a\r\n\x1a",           // a name may hold it
       "Expired Account 1 UserName Ann\x1a\r\n" + entry},
      {"\x1a" + std::string(127, 'x'), "\x1a" + std::string(127, 'x') + entry},
      {old, old + entry},
      {"", entry},
  };
  for (const Case& c : cases) {
    qvltest::TempDir dir;
    dir.Write("qvl1.LOG", c.before);  // found whatever its spelling
    qvl::analyzer::ExpiryLog log(dir.Path());
    log.Append(Entry(1, "Ann Lee", 20));
    log.Close();
    EXPECT_EQ(dir.Read("qvl1.LOG"), c.after) << c.before.size() << " bytes before";
  }
}

// The start of an entry that a failed write left, when the cut that should have taken it off
// failed too, goes at the next opening; a line of one's own, ended, stays.
TEST(ExpiryLog, ATornEntryLeftByAFailedCutIsCutOff) {
  const std::string whole =
      "Expired Account 1 UserName Ann Lee\r\n"
      "DateOn 01 15 94 Expired 01/15/95 Security Level 20 New Security 10\r\n"
      "\r\n";
  struct Case {
    std::string before, after;
  } cases[] = {
      {whole + "Expired Account 3 UserName Pe", whole + whole},
      {"Expired Account 3 UserName Peter\r\nDateOn 01 1", whole},
      {whole + "Expi", whole + whole},
      {whole + "my note", whole + "my note" + whole},
      {whole + "Expired Account 3 UserName Peter\r\n",
       whole + "Expired Account 3 UserName Peter\r\n" + whole},
  };
  for (const Case& c : cases) {
    qvltest::TempDir dir;
    dir.Write("QVL1.log", c.before);
    qvl::analyzer::ExpiryLog log(dir.Path());
    log.Append(Entry(1, "Ann Lee", 20));
    log.Close();
    EXPECT_EQ(dir.Read("QVL1.log"), c.after) << c.before;
  }
}

TEST(ExpiryLog, UnwritableLogIsAFileError) {
  qvltest::TempDir dir;
  dir.MakeDir("QVL1.log");  // a directory where the log should be
  qvl::analyzer::ExpiryLog log(dir.Path());
  try {
    log.Append(Entry(1, "Ann Lee", 20));
    log.Close();  // entries go to the file in pieces, the last one at Close
    FAIL() << "no error";
  } catch (const host::FileError& e) {
    EXPECT_NE(e.Code(), 0);
    EXPECT_NE(std::string(e.what()).find("QVL1.log"), std::string::npos);
  }
}

}  // namespace
