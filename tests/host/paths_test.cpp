#include "host/paths.h"

#include <gtest/gtest.h>

#include "host/fake/map_env.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Paths, EverySpellingReachesTheOneExistingFile) {
  qvltest::TempDir t;
  t.Write("Board/Node1/UserData.Dat", "x");
  for (const char* spelling : {"Board/Node1/UserData.Dat", "BOARD/NODE1/USERDATA.DAT",
                               "board/node1/userdata.dat", "bOaRd/NoDe1/uSeRdAtA.dAt"}) {
    auto r = host::ResolveExisting(t.File(spelling));
    ASSERT_TRUE(r) << spelling;
    EXPECT_EQ(*r, t.File("Board/Node1/UserData.Dat")) << spelling;
  }
  EXPECT_FALSE(host::ResolveExisting(t.File("Board/Node2/UserData.Dat")));
  EXPECT_FALSE(host::ResolveExisting(""));
}

TEST(Paths, CreatedFileTakesAnExistingSpellingElseTheGivenOne) {
  qvltest::TempDir t;
  t.Write("RA/USERDATA.DAT", "x");
  EXPECT_EQ(*host::ResolveForCreate(t.File("ra/UserData.Dat")), t.File("RA/USERDATA.DAT"));
  EXPECT_EQ(*host::ResolveForCreate(t.File("ra/QVL1.log")), t.File("RA/QVL1.log"));
  EXPECT_FALSE(host::ResolveForCreate(t.File("missing/QVL1.log")));
  // A plain file on the way is not a directory.
  EXPECT_FALSE(host::ResolveForCreate(t.File("RA/USERDATA.DAT/x")));
}

TEST(Paths, DosPathsMapThroughDriveVariables) {
  host::MapEnv env({{"QVL_DRIVE_C", "/srv/bbs/c"}, {"QVL_DRIVE_D", "/mnt/d/"}});
  struct Case {
    const char* dos;
    std::optional<std::string> host;
  } cases[] = {
      {"C:\\RA\\Users.BBS", "/srv/bbs/c/RA/Users.BBS"},
      {"c:\\ra\\", "/srv/bbs/c/ra/"},
      {"C:RA\\X", "/srv/bbs/c/RA/X"},
      {"D:\\", "/mnt/d/"},
      {"E:\\RA\\Users.BBS", std::nullopt},  // no mapping: not found
      {"/srv/ra/Users.BBS", "/srv/ra/Users.BBS"},
      {"RA\\Users.BBS", "RA/Users.BBS"},
      {"Users.BBS", "Users.BBS"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::DosToHostPath(c.dos, env), c.host) << c.dos;
}

TEST(Paths, PathListSplitsOnBothSeparatorsButKeepsDriveColons) {
  using V = std::vector<std::string>;
  EXPECT_EQ(host::SplitPathList("/usr/bin:/bin"), (V{"/usr/bin", "/bin"}));
  EXPECT_EQ(host::SplitPathList("C:\\RA;C:\\DOS"), (V{"C:\\RA", "C:\\DOS"}));
  EXPECT_EQ(host::SplitPathList("/srv/ra:C:\\RA;d:;/bin"), (V{"/srv/ra", "C:\\RA", "d:", "/bin"}));
  EXPECT_EQ(host::SplitPathList("::a;;"), (V{"a"}));
  EXPECT_EQ(host::SplitPathList(""), V{});
}

}  // namespace
