// Files replaced by rename through symbolic links (nodes share one UserData.Dat through a
// link in each node folder): the link's final target is replaced, the links stay links.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "host/files.h"
#include "tests/support/temp_dir.h"

namespace {

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct Links {
  qvltest::TempDir dir;
  // node/UserData.Dat -> ../mid/Data.lnk (relative) -> <dir>/shared/USERDATA.DAT (absolute)
  Links() {
    dir.Write("shared/USERDATA.DAT", "old");
    dir.MakeDir("node");
    dir.MakeDir("mid");
    std::filesystem::create_symlink(dir.File("shared/USERDATA.DAT"), dir.File("mid/Data.lnk"));
    std::filesystem::create_symlink("../mid/Data.lnk", dir.File("node/UserData.Dat"));
  }
  void ExpectLinksKept(const std::string& content) {
    EXPECT_TRUE(IsLink(dir.File("node/UserData.Dat")));
    EXPECT_TRUE(IsLink(dir.File("mid/Data.lnk")));
    EXPECT_EQ(dir.Read("shared/USERDATA.DAT"), content);
    EXPECT_EQ(dir.Read("node/UserData.Dat"), content);
  }
};

TEST(ReplaceThroughLinks, TheFinalTargetIsReplacedAndTheLinksStay) {
  Links l;
  EXPECT_EQ(host::ReplaceTarget(l.dir.File("node/UserData.Dat")),
            l.dir.File("shared/USERDATA.DAT"));
  EXPECT_EQ(host::ReplaceTarget(l.dir.File("shared/USERDATA.DAT")),
            l.dir.File("shared/USERDATA.DAT"));
  EXPECT_EQ(host::ReplaceTarget(l.dir.File("node/missing")), l.dir.File("node/missing"));

  host::WriteFileAtomic(l.dir.File("node/userdata.dat"), "new");  // any spelling
  l.ExpectLinksKept("new");

  l.dir.Write("shared/UserData.$$$", "rebuilt");
  host::RenameFile(l.dir.File("shared/UserData.$$$"), l.dir.File("node/UserData.Dat"));
  l.ExpectLinksKept("rebuilt");
  EXPECT_FALSE(host::FileExists(l.dir.File("shared/UserData.$$$")));
}

TEST(ReplaceThroughLinks, ALoopOfLinksFailsAsAFileError) {
  qvltest::TempDir dir;
  std::filesystem::create_symlink("b", dir.File("a"));
  std::filesystem::create_symlink("a", dir.File("b"));
  EXPECT_THROW(host::WriteFileAtomic(dir.File("a"), "x"), host::FileError);
}

}  // namespace
