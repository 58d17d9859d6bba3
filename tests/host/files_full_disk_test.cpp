// Appends on a full disk (a file size limit stands in for it): what cannot be written whole
// is cut back to the last whole record or piece under the same lock, the error is reported,
// and a file created for a failed append is not left behind.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/files.h"
#include "tests/support/file_error.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using qvltest::FileErrorCode;
using qvltest::WithFileSizeLimit;

TEST(FullDisk, RecordAppendIsCutBackToTheLastWholeRecord) {
  for (bool flush : {false, true}) {
    qvltest::TempDir dir;
    dir.Write("DATA.DAT", std::string(120, 'a'));  // two records of 60
    const std::string path = dir.File("DATA.DAT");
    // Room for 16 more bytes: the third record would be torn there.
    EXPECT_EQ(WithFileSizeLimit(136,
                                [&] {
                                  auto f = host::RecordFile::Open(path, 60);
                                  return FileErrorCode(
                                      [&] { f.Append(std::vector<uint8_t>(60, 'b'), flush); });
                                }),
              host::kWriteError);
    EXPECT_EQ(dir.Read("DATA.DAT"), std::string(120, 'a'));
    // With room again the next record lands whole right after the last one.
    auto f = host::RecordFile::Open(path, 60);
    EXPECT_EQ(f.Append(std::vector<uint8_t>(60, 'c'), flush), 2);
    EXPECT_EQ(dir.Read("DATA.DAT"), std::string(120, 'a') + std::string(60, 'c'));
  }
}

TEST(FullDisk, TextAppendKeepsWholePiecesAndLeavesNoEmptyFile) {
  qvltest::TempDir dir;
  dir.Write("LOG.TXT", "first\r\n");
  const std::string log = dir.File("LOG.TXT");
  EXPECT_EQ(WithFileSizeLimit(20,
                              [&] {
                                auto f = host::AppendFile::Open(log);
                                const int a = FileErrorCode([&] { f.Append("second\r\n"); });
                                const int b = FileErrorCode([&] { f.Append("third entry\r\n"); });
                                return a == 0 && b == host::kWriteError ? 0 : 1;
                              }),
            0);
  EXPECT_EQ(dir.Read("LOG.TXT"), "first\r\nsecond\r\n");

  // A piece of several entries keeps those that went whole.
  const size_t ends[] = {4, 8, 12};
  EXPECT_EQ(WithFileSizeLimit(25,
                              [&] {
                                auto f = host::AppendFile::Open(log);
                                return FileErrorCode([&] { f.Append("aa\r\nbb\r\ncc\r\n", ends); });
                              }),
            host::kWriteError);
  EXPECT_EQ(dir.Read("LOG.TXT"), "first\r\nsecond\r\naa\r\nbb\r\n");

  // A log that did not exist and gets nothing written: no empty file stays.
  const std::string fresh = dir.File("PROG_ERR.LOG");
  EXPECT_EQ(WithFileSizeLimit(
                0, [&] { return FileErrorCode([&] { host::AppendToFile(fresh, "report\r\n"); }); }),
            host::kWriteError);
  EXPECT_FALSE(host::FileExists(fresh));
  // An existing empty file is not ours to remove.
  dir.Write("EMPTY.LOG", "");
  EXPECT_EQ(
      WithFileSizeLimit(
          0,
          [&] { return FileErrorCode([&] { host::AppendToFile(dir.File("EMPTY.LOG"), "x"); }); }),
      host::kWriteError);
  EXPECT_TRUE(host::FileExists(dir.File("EMPTY.LOG")));
  host::AppendToFile(fresh, "report\r\n");
  EXPECT_EQ(dir.Read("PROG_ERR.LOG"), "report\r\n");
}

}  // namespace
