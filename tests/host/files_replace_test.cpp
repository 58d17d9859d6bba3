// A file replaced by a rename while another holder has it open: appends follow the name,
// and an append held off by LockAppends lands in the new file once the lock is released.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "host/files.h"
#include "tests/support/lock_waiter.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<uint8_t> Rec(uint8_t v) { return std::vector<uint8_t>(4, v); }

TEST(RecordFileReplace, AppendFollowsARenamedReplacement) {
  qvltest::TempDir dir;
  const std::string path = dir.File("DATA.DAT");
  dir.Write("DATA.DAT", std::string(8, 'a'));     // two old records
  auto holder = host::RecordFile::Open(path, 4);  // a door that opened the file earlier
  dir.Write("NEW.TMP", std::string(4, 'b'));      // the rebuilt file: one record
  host::RenameFile(dir.File("NEW.TMP"), path);

  EXPECT_EQ(holder.Append(Rec('c')), 1);
  EXPECT_EQ(dir.Read("DATA.DAT"), "bbbbcccc");
}

TEST(RecordFileReplace, AppendWaitingOnTheRebuildLandsInTheNewFile) {
  qvltest::TempDir dir;
  const std::string path = dir.File("DATA.DAT");
  dir.Write("DATA.DAT", std::string(4, 'a'));
  auto rebuild = host::RecordFile::Open(path, 4);
  host::RecordLock noAppends = rebuild.LockAppends();

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    auto door = host::RecordFile::Open(path, 4);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    door.Append(Rec('d'));  // blocks until the rebuild lets go
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_TRUE(qvltest::WaitForLockWaiter(path));  // the child blocks on the lock
  dir.Write("NEW.TMP", std::string(4, 'b'));
  host::RenameFile(dir.File("NEW.TMP"), path);
  noAppends.Release();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.Read("DATA.DAT"), "bbbbdddd");
}

}  // namespace
