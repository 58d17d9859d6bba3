// Name resolution takes short cuts (the directory as spelled, the all-lower and all-upper
// spellings) before it scans directories; these cases are where a short cut could give a
// different answer from the full walk.
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/paths.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PathsShortCuts, GiveTheAnswerOfTheFullWalk) {
  qvltest::TempDir t;
  t.Write("Drop/EXITINFO.BBS", "x");
  t.Write("Drop/door.sys", "x");
  t.Write("Drop/MiXeD.Txt", "x");
  t.Write("Drop/Sub/File", "x");
  t.Write("Plain", "x");
  t.MakeDir("Drop/Empty");
  ASSERT_EQ(::symlink("nowhere", t.File("Drop/LINK").c_str()), 0);
  struct Case {
    const char* asked;
    const char* found;  // nullptr: nothing matches
  } cases[] = {
      {"Drop/exitinfo.bbs", "Drop/EXITINFO.BBS"},  // the upper-case spelling
      {"Drop/DOOR.SYS", "Drop/door.sys"},          // the lower-case spelling
      {"Drop/mixed.txt", "Drop/MiXeD.Txt"},        // neither: the directory is scanned
      {"DROP/EXITINFO.BBS", "Drop/EXITINFO.BBS"},  // the directory differs in case
      {"drop/sub/FILE", "Drop/Sub/File"},
      {"Drop/Empty/", "Drop/Empty/"},
      {"DROP/EMPTY/", "Drop/Empty/"},
      {"Drop/link", "Drop/LINK"},  // a dangling link is an entry
      {"Drop/missing", nullptr},   // the directory as spelled, the name nowhere
      {"Plain/x", nullptr},        // a plain file is no directory
      {"PLAIN/x", nullptr},
      {"Nowhere/EXITINFO.BBS", nullptr},
  };
  for (const Case& c : cases) {
    const auto r = host::ResolveExisting(t.File(c.asked));
    if (c.found == nullptr) {
      EXPECT_FALSE(r) << c.asked << " gave " << r.value_or("");
    } else {
      EXPECT_EQ(r, t.File(c.found)) << c.asked;
    }
  }
}

TEST(PathsShortCuts, ExactSpellingWinsOverOtherCases) {
  qvltest::TempDir t;
  t.Write("abc", "lower");
  t.Write("ABC", "upper");
  t.Write("Abc", "mixed");
  for (const char* name : {"abc", "ABC", "Abc"})
    EXPECT_EQ(host::ResolveExisting(t.File(name)), t.File(name));
  // No exact match: any of the spellings is an answer, and it is always the same one.
  const auto r = host::ResolveExisting(t.File("aBC"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r, host::ResolveExisting(t.File("aBC")));
  EXPECT_TRUE(*r == t.File("abc") || *r == t.File("ABC") || *r == t.File("Abc")) << *r;
}

}  // namespace
