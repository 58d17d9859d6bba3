// Boards for tests: the sample board laid out in a temporary directory, and small builders
// for custom USERS.BBS, UserData.Dat and CONFIG.RA contents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/env.h"
#include "host/fake/map_env.h"
#include "sample/sample_board.h"
#include "tests/support/temp_dir.h"

namespace qvltest {

struct TestBoard {
  std::unique_ptr<TempDir> Dir;
  qvl::sample::BoardLayout Layout;
  host::MapEnv Env;  // QVL_DRIVE_C and PATH as the layout says
  host::LocalTime Today;
  std::string NodeDir() const { return Layout.NodeDir; }
  std::string SystemDir() const { return Layout.SystemDir; }
  // "NAME=value" strings of Layout.Env, for starting a program.
  std::vector<std::string> EnvStrings() const;
};

// The sample board in a fresh temporary directory, dated `today`.
TestBoard MakeSampleBoard(const host::LocalTime& today = host::LocalTime{2024, 3, 15, 10, 30, 0,
                                                                         5});

// Builders: write a file of records at `path` (replacing it).
void WriteUsersBbs(const std::string& path, const std::vector<qvl::sample::BoardUser>& users);
void WriteUserData(const std::string& path, const std::vector<qvl::SubscriptionRecord>& recs);
void WriteConfigRa(const std::string& path, const std::string& dir1, const std::string& dir2 = "",
                   const std::string& systemName = "Test Board");
std::vector<qvl::SubscriptionRecord> ReadUserData(const std::string& path);
std::vector<qvl::UserFileRecord> ReadUsersBbs(const std::string& path);

}  // namespace qvltest
