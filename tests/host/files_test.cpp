#include "host/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/file_error.h"
#include "tests/support/lock_waiter.h"
#include "tests/support/temp_dir.h"

namespace {

using qvltest::FileErrorCode;

std::vector<uint8_t> Rec(uint8_t fill, size_t size = 4) { return std::vector<uint8_t>(size, fill); }

TEST(FileError, CarriesDosNumberAndReadableText) {
  host::FileError e(2, "UserData.Dat");
  EXPECT_EQ(e.Code(), 2);
  EXPECT_STREQ(e.what(), "UserData.Dat: file not found (error 2)");
  EXPECT_EQ(host::DosErrorFromErrno(ENOENT), 2);
  EXPECT_EQ(host::DosErrorFromErrno(ENOTDIR), 3);
  EXPECT_EQ(host::DosErrorFromErrno(EMFILE), 4);
  EXPECT_EQ(host::DosErrorFromErrno(EACCES), 5);
  EXPECT_EQ(host::DosErrorFromErrno(ENOSPC, true), 101);
}

TEST(RecordFile, OpenFailuresCarryDosNumbers) {
  qvltest::TempDir t;
  t.MakeDir("dir");
  EXPECT_EQ(FileErrorCode([&] { host::RecordFile::Open(t.File("none.dat"), 4); }), 2);
  EXPECT_EQ(FileErrorCode([&] { host::RecordFile::Open(t.File("nodir/none.dat"), 4); }), 3);
  EXPECT_EQ(FileErrorCode([&] { host::RecordFile::Open(t.File("dir"), 4); }), 5);
  int err = 0;
  EXPECT_FALSE(host::RecordFile::TryOpen(t.File("none.dat"), 4, host::OpenMode::ReadOnly, &err));
  EXPECT_EQ(err, 2);
  host::RecordFile closed;
  EXPECT_EQ(FileErrorCode([&] { (void)closed.Count(); }), 103);
}

TEST(RecordFile, CountIgnoresTrailingPartialRecordAndReadsStopThere) {
  qvltest::TempDir t;
  t.Write("f.dat", "AAAABBBBCC");  // two records and a half
  auto f = host::RecordFile::Open(t.File("F.DAT"), 4, host::OpenMode::ReadOnly);
  EXPECT_EQ(f.Count(), 2);
  EXPECT_EQ(f.Read(1), Rec('B'));
  EXPECT_EQ(FileErrorCode([&] { f.Read(2); }), 100);
  f.Seek(0);
  std::vector<uint8_t> buf(4);
  int n = 0;
  while (f.ReadNext(buf)) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.ReadAllRecords().size(), 8u);
  // Pieces of whole records: as many as fit, fewer at the end, none past it.
  std::vector<uint8_t> piece(7);  // room for one record and a bit
  EXPECT_EQ(f.ReadRecords(0, piece), 1u);
  EXPECT_EQ(std::string(piece.begin(), piece.begin() + 4), "AAAA");
  piece.resize(12);
  EXPECT_EQ(f.ReadRecords(1, piece), 1u);
  EXPECT_EQ(std::string(piece.begin(), piece.begin() + 4), "BBBB");
  EXPECT_EQ(f.ReadRecords(2, piece), 0u);
}

TEST(RecordFile, WriteInPlaceAppendAndCreate) {
  qvltest::TempDir t;
  auto f = host::RecordFile::Create(t.File("f.dat"), 4);
  EXPECT_EQ(f.Count(), 0);
  EXPECT_EQ(f.Append(Rec('A')), 0);
  EXPECT_EQ(f.Append(Rec('B')), 1);
  f.Write(0, Rec('Z'));
  EXPECT_EQ(f.Pos(), 1);
  EXPECT_EQ(t.Read("f.dat"), "ZZZZBBBB");
  // A half record left by a crash is overwritten by the next append, never skipped.
  t.Write("g.dat", "AAAAB");
  auto g = host::RecordFile::Open(t.File("g.dat"), 4);
  EXPECT_EQ(g.Append(Rec('C')), 1);
  EXPECT_EQ(t.Read("g.dat"), "AAAACCCC");
  // OpenOrCreate never truncates; Create does.
  auto h = host::RecordFile::OpenOrCreate(t.File("G.dat"), 4);
  EXPECT_EQ(h.Count(), 2);
  host::RecordFile::Create(t.File("g.DAT"), 4);
  EXPECT_EQ(t.Read("g.dat"), "");
}

// A child holds the lock on record 1 while the parent writes it: the write waits.
TEST(RecordFile, RecordLockMakesOtherWritersWait) {
  qvltest::TempDir t;
  t.Write("f.dat", "AAAABBBB");
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = fork();
  if (pid == 0) {
    auto f = host::RecordFile::Open(t.File("f.dat"), 4);
    auto lock = f.LockRecord(1);
    std::vector<uint8_t> buf = f.Read(1);
    char c = 'l';
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    if (read(toChild[0], &c, 1) != 1) _exit(2);
    if (!qvltest::WaitForLockWaiter(t.File("f.dat"))) _exit(3);  // the parent blocks on it
    buf[0] = 'C';
    f.Write(1, buf);  // under the held lock: does not release it early
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  auto f = host::RecordFile::Open(t.File("f.dat"), 4);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  {
    auto lock = f.LockRecord(1);  // waits for the child's lock
    std::vector<uint8_t> buf = f.Read(1);
    EXPECT_EQ(buf[0], 'C');  // the child's change is seen after the wait
    buf[1] = 'D';
    f.Write(1, buf);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(t.Read("f.dat"), "AAAACDBB");
}

TEST(WholeFiles, ExistsAndDeleteIgnoreCase) {
  qvltest::TempDir t;
  t.Write("PROG_ERR.LOG", "x");
  t.MakeDir("Sub");
  EXPECT_TRUE(host::FileExists(t.File("prog_err.log")));
  EXPECT_TRUE(host::FileExists(t.File("SUB")));
  EXPECT_FALSE(host::FileExists(t.File("none")));
  EXPECT_FALSE(host::FileExists(""));
  EXPECT_EQ(host::DeleteFile(t.File("none")), -2);
  EXPECT_EQ(host::DeleteFile(t.File("Prog_Err.Log")), 0);
  EXPECT_FALSE(host::FileExists(t.File("PROG_ERR.LOG")));
}

// The head of a text file of any size: each line to its end, kept to its first characters,
// CR LF after each, so a line that itself ends in CR keeps it when split again.
TEST(WholeFiles, ReadHeadLines) {
  qvltest::TempDir t;
  const std::string longLine(200000, 'x');
  t.Write("door.sys", "a\r\n" + longLine + "\nb\r\r\nc\rd\n\nlast\r");
  EXPECT_EQ(host::ReadHeadLines(t.File("DOOR.SYS"), 9, 4),
            "a\r\nxxxx\r\nb\r\r\nc\rd\r\n\r\nlast\r\n");
  EXPECT_EQ(host::ReadHeadLines(t.File("door.sys"), 2, 255),
            "a\r\n" + longLine.substr(0, 255) + "\r\n");
  t.Write("empty", "");
  EXPECT_EQ(host::ReadHeadLines(t.File("empty"), 9, 4), "");
  EXPECT_EQ(FileErrorCode([&] { host::ReadHeadLines(t.File("none"), 9, 4); }), 2);
}

TEST(WholeFiles, ReadLinesAtomicWriteAppendDeleteRename) {
  qvltest::TempDir t;
  t.Write("Dorinfo1.def", "one\r\ntwo\nthree");
  EXPECT_EQ(host::ReadLines(t.File("DORINFO1.DEF")),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(host::ReadWholeFile(t.File("dorinfo1.def"), 5), "one\r\n");
  EXPECT_EQ(FileErrorCode([&] { host::ReadWholeFile(t.File("none")); }), 2);
  EXPECT_FALSE(host::TryReadWholeFile(t.File("none")));

  host::WriteFileAtomic(t.File("DORINFO1.def"), "new");
  EXPECT_EQ(t.Read("Dorinfo1.def"), "new");  // kept the existing spelling
  host::AppendToFile(t.File("log.txt"), "a");
  host::AppendToFile(t.File("LOG.TXT"), "b");
  EXPECT_EQ(t.Read("log.txt"), "ab");

  host::RenameFile(t.File("log.txt"), t.File("Dorinfo1.def"));
  EXPECT_EQ(t.Read("Dorinfo1.def"), "ab");
  EXPECT_EQ(host::DeleteFile(t.File("DORINFO1.DEF")), 0);
  EXPECT_EQ(host::DeleteFile(t.File("DORINFO1.DEF")), -2);
  t.MakeDir("sub");
  EXPECT_TRUE(host::FileExists(t.File("SUB")));  // a directory counts as existing
  EXPECT_FALSE(host::IsRegularFile(t.File("sub")));
  EXPECT_EQ(host::FileSize(t.File("none")), std::nullopt);
  // Only the one file is left: no temporary files behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.Path()), {}), 1);
}

}  // namespace
