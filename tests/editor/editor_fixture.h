// A board directory for the editor's headless tests: CONFIG.RA and USERS.BBS in a temporary
// directory that is also the current one, UserData.Dat written by the test, and an editor
// state on a recording console with a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/exit.h"
#include "editor/editor_main.h"
#include "editor/editor_state.h"
#include "host/fake/fake_clock.h"
#include "host/fake/map_env.h"
#include "sample/sample_board.h"
#include "tests/editor/recording_console.h"
#include "tests/support/board.h"
#include "tests/support/temp_dir.h"

namespace qvltest {

inline qvl::SubscriptionRecord Sub(const std::string& name, const std::string& start = "01/01/94",
                                   int16_t days = 365, const std::string& end = "01/01/95",
                                   uint16_t userNo = 7, uint16_t security = 30) {
  return qvl::SubscriptionRecord{name, userNo, security, start, end, days};
}

inline qvl::sample::BoardUser User(const std::string& name) {
  qvl::sample::BoardUser u;
  u.Name = name;
  u.SecurityLevel = 30;
  return u;
}

struct EditorFixture : ::testing::Test {
  EditorFixture() : cwd(dir.Path()) {
    WriteUsersBbs(dir.File("USERS.BBS"), {User("Sam Sysop"), User("Bob Jones"), User("Ann Lee")});
    WriteConfigRa(dir.File("CONFIG.RA"), dir.Path() + "/");
    env.Set("PATH", "/nonexistent");
    NewEditor();
  }

  void NewEditor() {
    con = std::make_unique<RecordingConsole>();
    ed = std::make_unique<qvl::editor::EditorState>();
    ed->console = con.get();
    ed->clock = &clock;
    ed->env = &env;
  }
  // The start-up steps of EditorMain, for tests that call one operation.
  void InitScreens() {
    qvl::InitScreen(ed->win, *con, clock);
    qvl::InitWindowUnit(ed->win);
    qvl::InitKeyReader(ed->win);
    qvl::editor::InitFieldSettings(ed->fields, ed->win);
  }
  int Run() {
    try {
      qvl::editor::EditorMain(*ed);
    } catch (const qvl::ProgramExit& e) {
      EXPECT_EQ(con->KeysLeft(), 0u);
      return e.code;
    }
  }
  void Data(const std::vector<qvl::SubscriptionRecord>& recs) { WriteUserData(DataPath(), recs); }
  std::vector<qvl::SubscriptionRecord> Records() { return ReadUserData(DataPath()); }
  std::string DataPath() const { return dir.File("UserData.Dat"); }

  TempDir dir;
  CwdGuard cwd;
  host::FakeClock clock{host::LocalTime{1995, 1, 2, 9, 0, 0, 1}};
  host::MapEnv env;
  std::unique_ptr<RecordingConsole> con;
  std::unique_ptr<qvl::editor::EditorState> ed;
};

}  // namespace qvltest
