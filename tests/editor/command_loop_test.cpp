#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/strings.h"
#include "editor/command_loop.h"
#include "editor/record_edit.h"
#include "editor/views.h"
#include "host/files.h"
#include "tests/editor/editor_fixture.h"

namespace {

using namespace std::string_literals;
using qvltest::Sub;
using qvltest::User;

const std::string kAltD = "\0 "s;

struct EditorFlow : qvltest::EditorFixture {
  std::vector<qvl::SubscriptionRecord> four{Sub("ANN LEE"), Sub("JOHN SMITH", "01-02-94"),
                                            Sub("SMITHERS, ANN"), Sub("John Doe")};
};

TEST_F(EditorFlow, MissingFileEndsWith103AndTheNotFoundLine) {
  con->Keys("\r");
  EXPECT_EQ(Run(), 103);
  EXPECT_EQ(con->finalLines, std::vector<std::string>{"  UserData.DAT Not Found "});
}

TEST_F(EditorFlow, SearchSelectsFirstMatchOrTheLastRecord) {
  Data(four);
  struct {
    std::string typed;
    int selected;
  } cases[] = {{"smi\r", 1},  {"\r", 3},       {"zzz\r", 3},       {"ANN\r", 0},
               {"john\r", 1}, {"john d\r", 3}, {"smithers\x1b", 3}};
  for (const auto& c : cases) {
    NewEditor();
    InitScreens();
    con->Keys(c.typed);
    qvl::editor::SelectByName(*ed);
    EXPECT_EQ(ed->Selected, c.selected) << c.typed;
    EXPECT_EQ(ed->RecordCount, 4);
    EXPECT_EQ(ed->ShownName, four[c.selected].SubscriberName) << c.typed;
    EXPECT_EQ(qvl::editor::FilePosition(*ed), c.selected + 1);
  }
  // The start date is shown with '/' for '-'.
  EXPECT_EQ(Records()[1].SubscriptionStart, "01-02-94");
  NewEditor();
  InitScreens();
  con->Keys("JOHN S\r");
  qvl::editor::SelectByName(*ed);
  EXPECT_EQ(ed->ShownStart, "01/02/94");
}

TEST_F(EditorFlow, SelectedScreenShowsRecordAndPosition) {
  Data(four);
  con->Keys("smi\rQ");
  EXPECT_EQ(Run(), 0);
  auto it = std::find_if(con->screens.begin(), con->screens.end(), [](const std::string& t) {
    return t.find("Record number") != std::string::npos;
  });
  ASSERT_NE(it, con->screens.end());
  const std::string& s = *it;  // the command loop's first screen
  auto row = [&](int r) { return s.substr((r - 1) * 81, 80); };
  EXPECT_EQ(row(2).find("Quorval Service Version 1.0 - DataBase Editor"), 16u);
  EXPECT_EQ(row(7).substr(0, 41), "Record number 2 out of 4 in UserDataBase ");
  EXPECT_EQ(row(11).substr(2, 29), "1: Name            JOHN SMITH");
  EXPECT_EQ(row(12).substr(2, 27), "2: Start Date      01/02/94");
  EXPECT_EQ(row(13).substr(2, 22), "3: Account Length  365");
  EXPECT_EQ(row(14).substr(2, 27), "4: Expiration Date 01/01/95");
  EXPECT_EQ(row(19).substr(0, 19), "Edit which Field   ");
  EXPECT_NE(row(15).find("N: Search For New Name"), std::string::npos);
}

TEST_F(EditorFlow, CursorKeysCountAsTwoPresses) {
  Data(four);
  // Down arrow (0, 80 = "P") pages from the first record; in the page view right arrow
  // (0, 77) moves on two records; Escape keeps record 2; PgDn (0, 81 = "Q") quits.
  con->Keys("\r");
  con->Extended(80);
  con->Extended(77);
  con->Keys("\x1b");
  con->Extended(81);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(con->EverShown("1: Users Name            ANN LEE"));
  EXPECT_TRUE(con->EverShown("1: Users Name            SMITHERS, ANN"));
  EXPECT_EQ(ed->Selected, 2);
  // "Q" saved record 2 as shown; the others are as they were (record 1 kept its '-').
  auto recs = Records();
  EXPECT_EQ(recs, four);
}

TEST_F(EditorFlow, NDropsAChangeAndQKeepsIt) {
  Data(four);
  con->Keys("\r1" + kAltD + "NEW NAME\rN\rQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Records()[3].SubscriberName, "John Doe");

  NewEditor();
  con->Keys("\r1" + kAltD + "new name\rQ");
  EXPECT_EQ(Run(), 0);
  auto recs = Records();
  EXPECT_EQ(recs[3].SubscriberName, "NEW NAME");
  EXPECT_EQ(recs[3].UsersRecordNo, 7);
  EXPECT_EQ(recs[3].SignupSecurity, 30);
}

TEST_F(EditorFlow, NameCommandUpperCasesAndGrowsOneCharacter) {
  Data({Sub("John Doe")});
  // Width is the length + 1: the last typed characters beyond that are refused.
  con->Keys("\r1" + "\0O"s + "XYZ\rS");
  con->Keys("Q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Records()[0].SubscriberName, "JOHN DOEZ");
  EXPECT_EQ(con->Bells(), 0);
}

TEST_F(EditorFlow, LengthAndStartCommandsRecomputeExpiration) {
  struct {
    qvl::SubscriptionRecord stored;
    std::string keys;
    int16_t days;
    std::string start, end;
  } cases[] = {
      {Sub("A", "01/01/94", 365), "3" + kAltD + "400\r", 400, "01/01/94", "02/05/95"},
      {Sub("A", "01/01/94", 365), "2" + "02/28/96"s + "\r", 365, "02/28/96", "02/27/97"},
      // A stored negative length becomes 0 as the entry starts, even after Escape.
      {Sub("A", "01/01/94", -5, "xx"), "3\x1b", 0, "01/01/94", "01/01/94"},
      // Escape on the start date still recomputes the expiration.
      {Sub("A", "01/01/94", 31, "junk"), "2X\x1b", 31, "01/01/94", "02/01/94"},
  };
  for (const auto& c : cases) {
    Data({c.stored});
    NewEditor();
    con->Keys("\r" + c.keys + "S" + "Q");
    EXPECT_EQ(Run(), 0) << c.keys;
    auto recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].SubscriptionDays, c.days) << c.keys;
    EXPECT_EQ(recs[0].SubscriptionStart, c.start) << c.keys;
    EXPECT_EQ(recs[0].SubscriptionEnd, c.end) << c.keys;
  }
}

TEST_F(EditorFlow, AddAppendsRecordOfUsersBbsName) {
  Data(four);
  con->Keys(
      "\rA"
      "Bob Jones\r"
      "01/02/94\r"
      "30\r"
      "\r"
      "Q");
  EXPECT_EQ(Run(), 0);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[4], (qvl::SubscriptionRecord{"BOB JONES", 1, 0, "01/02/94", "02/01/94", 30}));
  // The save of "Q" went to the record selected before the add, unchanged.
  EXPECT_EQ(recs[3], four[3]);
  // After the add the file stands at its end: the position line reads 5 out of 4.
  EXPECT_TRUE(con->EverShown("Record number 5 out of 4 in UserDataBase"));
}

// Names are found whatever their letter case: the typed name finds the first USERS.BBS
// record equal to it exactly, else the first equal to it without regard to case.
TEST_F(EditorFlow, AddFindsTheUserWithoutRegardToCaseAnExactNameFirst) {
  qvltest::WriteUsersBbs(dir.File("USERS.BBS"), {User("Sam Sysop"), User("BOB JONES"),
                                                 User("Bob Jones"), User("Ann Lee")});
  struct Case {
    std::string typed;
    uint16_t record;
  } cases[] = {{"bob jones", 1}, {"Bob Jones", 2}, {"BOB JONES", 1}, {"ann LEE", 3}};
  for (const Case& c : cases) {
    Data(four);
    NewEditor();
    con->Keys("\rA" + c.typed + "\r01/02/94\r30\r\rQ");
    EXPECT_EQ(Run(), 0);
    auto recs = Records();
    ASSERT_EQ(recs.size(), 5u) << c.typed;
    EXPECT_EQ(recs[4].UsersRecordNo, c.record) << c.typed;
    EXPECT_EQ(recs[4].SubscriberName, qvl::UpperString(c.typed));  // stored as before
  }
}

TEST_F(EditorFlow, SearchIgnoresTheCaseOfStoredNames) {
  Data({Sub("Bob Miller"), Sub("ANN LEE"), Sub("McDonald, John"), Sub("LAST ONE")});
  struct {
    std::string typed;
    int selected;
  } cases[] = {{"bob miller\r", 0}, {"MILL\r", 0}, {"mcdonald\r", 2}, {"nobody\r", 3}};
  for (const auto& c : cases) {
    NewEditor();
    InitScreens();
    con->Keys(c.typed);
    qvl::editor::SelectByName(*ed);
    EXPECT_EQ(ed->Selected, c.selected) << c.typed;
  }
  EXPECT_EQ(ed->ShownName, "LAST ONE");
}

TEST_F(EditorFlow, AddWithUnknownOrEmptyInputAddsNothing) {
  const std::string scripts[] = {
      "A"
      "bob jonas\r"
      "01/02/94\r"
      "30\r"
      "\r",   // no such user in USERS.BBS
      "A\r",  // no name
      "A"
      "Bob Jones\r"
      "\r",  // start date left as the template
  };
  for (size_t i = 0; i < std::size(scripts); ++i) {
    Data(four);
    NewEditor();
    int64_t before = clock.Ms();
    con->Keys("\r" + scripts[i] + "Q");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Records(), four) << i;
    EXPECT_EQ(con->EverShown("Users Name Not Found in Users.BBS  - ABORTING        "), i == 0) << i;
    EXPECT_EQ(clock.Ms() - before >= 1000, i == 0) << i;
  }
}

// A board whose users are kept elsewhere: search and views work; the add names the user file
// and where it was looked for; both missing files are told once on standard error.
TEST_F(EditorFlow, BoardWithoutConfigOrUserFileSaysWhereItLooked) {
  std::filesystem::remove(dir.File("CONFIG.RA"));
  std::filesystem::remove(dir.File("USERS.BBS"));
  Data(four);
  con->Keys(
      "ANN\r"
      "A"
      "Bob Jones\r"
      "01/02/94\r"
      "30\r"
      "\r"
      "x"  // the key that clears the message
      "A"
      "Ann Lee\r"
      "01/02/94\r"
      "30\r"
      "\r"
      "x"
      "Q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Records(), four);
  EXPECT_TRUE(con->EverShown("ANN LEE"));
  const std::string users = "USERS.BBS: not found at " + dir.Path() + "/Users.BBS";
  EXPECT_TRUE(con->EverShown(users));
  EXPECT_EQ(ed->notes, (std::vector<std::string>{
                           "qvledit: CONFIG.RA: not found in " + dir.Path() + " or along PATH",
                           "qvledit: " + users}));
}

TEST_F(EditorFlow, EmptyFileSelectsNothingAndAddStillWorks) {
  Data({});
  con->Keys(
      "\r"
      "P"
      "T"
      "S"
      "1X\r"
      "A"
      "Ann Lee\r"
      "03/01/94\r"
      "10\r"
      "\r"
      "N"
      "\r"
      "Q");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(con->EverShown("Record number 0 out of 0 in UserDataBase"));
  auto recs = Records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].SubscriberName, "ANN LEE");
  EXPECT_EQ(recs[0].UsersRecordNo, 2);
}

TEST_F(EditorFlow, SaveNeverWritesARecordThatIsNotThere) {
  Data(four);
  InitScreens();
  con->Keys("\r");
  qvl::editor::SelectByName(*ed);  // the last record, number 3
  Data({four[0], four[1]});
  ed->ShownName = "GHOST";
  qvl::editor::SaveSelected(*ed);
  EXPECT_EQ(Records(), (std::vector<qvl::SubscriptionRecord>{four[0], four[1]}));
}

// A save or an add that cannot reach the file says so until a key is pressed; the file is
// left as it was.
TEST_F(EditorFlow, SaveAndAddThatCannotWriteSaySo) {
  Data(four);
  InitScreens();
  con->Keys("\r");
  qvl::editor::SelectByName(*ed);
  std::filesystem::remove(DataPath());
  std::filesystem::create_directory(DataPath());  // cannot be opened as a file any more
  con->Keys("x");
  qvl::editor::SaveSelected(*ed);
  EXPECT_TRUE(con->EverShown("Not saved: UserData.Dat: "));
  EXPECT_EQ(con->KeysLeft(), 0u);  // the message waited for its key
}

TEST_F(EditorFlow, ViewsStopAtTheLastCountableRecordOfAnOversizedFile) {
  // Records are counted in 16 bits: of a damaged file with more than 32767 records the
  // search, "P" and "T" reach record 32766 and no further.
  std::vector<qvl::SubscriptionRecord> many(32770, Sub("RUNNING", "01/01/95", 30));
  Data(many);
  InitScreens();
  con->Keys("\r");
  qvl::editor::SelectByName(*ed);
  EXPECT_EQ(ed->Selected, 32766);
  qvl::editor::ListExpired(*ed);
  EXPECT_EQ(ed->Selected, 32766);
  EXPECT_EQ(qvl::editor::FilePosition(*ed), 32767);
  ed->file->Seek(0);
  con->Keys("\x1b");
  qvl::editor::PageDatabase(*ed);
  EXPECT_EQ(ed->Selected, 0);
}

TEST_F(EditorFlow, TodaysExpirationsShowOnlyRunOutSubscriptions) {
  // Today is 01/02/95.
  Data({Sub("RUN OUT", "01/01/94", 365), Sub("ENDS TODAY", "01/02/94", 365),
        Sub("RUNNING", "01/01/95", 30), Sub("ALSO OUT", "06-01-94", 100), Sub("LAST", "01/01/95")});
  con->Keys(
      "\rT"
      "x"
      "\x1b"
      "Q");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(con->EverShown("1: Users Name            RUN OUT"));
  EXPECT_TRUE(con->EverShown("2: Users Start Date      06-01-94"));
  EXPECT_FALSE(con->EverShown("1: Users Name            ENDS TODAY"));
  EXPECT_FALSE(con->EverShown("1: Users Name            RUNNING"));
  EXPECT_EQ(ed->Selected, 3);
  // Saved as shown in "T": the '-' stays.
  EXPECT_EQ(Records()[3].SubscriptionStart, "06-01-94");

  NewEditor();
  Data({Sub("RUNNING", "01/01/95", 30), Sub("LAST", "01/01/95")});
  con->Keys("RUN\rTQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ed->Selected, 1);
  EXPECT_FALSE(con->EverShown("Press ANY KEY to page through"));
}

TEST_F(EditorFlow, PagingRunsPastTheEndToTheLastRecord) {
  Data(four);
  con->Keys(
      "ANN\rPxyzw"
      "Q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ed->Selected, 3);
  EXPECT_TRUE(con->EverShown("3: Subscription Length   365"));
  EXPECT_TRUE(con->EverShown("3: Users Expiration Date 01/01/95"));
}

}  // namespace
