#include "tests/analyzer/scan_fixture.h"

#include <gtest/gtest.h>

#include "common/pstring.h"
#include "tests/support/board.h"

namespace scantest {

MiniBoard::MiniBoard() {
  dir.MakeDir("sys");
  dir.MakeDir("node");
  qvltest::WriteConfigRa(sys + "/CONFIG.RA", sys + "/");
  env.Set("PATH", sys);
}

void MiniBoard::Users(const std::vector<qvl::sample::BoardUser>& users) const {
  qvltest::WriteUsersBbs(UsersPath(), users);
}

void MiniBoard::Subscriptions(const std::vector<qvl::SubscriptionRecord>& recs) const {
  qvltest::WriteUserData(UserDataPath(), recs);
}

std::string MiniBoard::UsersBytes() const { return dir.Read("sys/USERS.BBS"); }

std::vector<std::string> MiniBoard::EnvStrings() const { return {"PATH=" + sys}; }

qvl::sample::BoardUser User(const std::string& name, uint16_t level, uint8_t flagsA) {
  qvl::sample::BoardUser u;
  u.Name = name;
  u.Phone1 = "555-123-4567";
  u.Phone2 = "555-765-4321";
  u.SecurityLevel = level;
  u.UserFlags = {flagsA, 0x22, 0x33, 0x44};
  return u;
}

qvl::SubscriptionRecord Sub(const std::string& name, const std::string& start, int16_t days,
                            uint16_t signupLevel) {
  qvl::SubscriptionRecord r;
  r.SubscriberName = name;
  r.UsersRecordNo = 999;  // never used: the user is found by name
  r.SignupSecurity = signupLevel;
  r.SubscriptionStart = start;
  r.SubscriptionEnd = "12/31/99";
  r.SubscriptionDays = days;
  return r;
}

void ExpectRecordChanged(std::string& expected, int64_t n, bool level, bool flag) {
  const size_t at = static_cast<size_t>(n) * qvl::kUserRecordSize;
  ASSERT_LE(at + qvl::kUserRecordSize, expected.size());
  if (level) {
    expected[at + qvl::kSecurityOffset] = 10;
    expected[at + qvl::kSecurityOffset + 1] = 0;
  }
  if (flag) expected[at + qvl::kUserFlagsOffset] |= static_cast<char>(0x80);
}

}  // namespace scantest
