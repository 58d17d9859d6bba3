// State of one expiry run: today's date text and the fields of the subscription record being
// treated, as the run takes them in.
#pragma once

#include <cstdint>
#include <string>

namespace qvl::analyzer {

constexpr uint16_t kExpiredSecurity = 10;  // the highest level an ended subscription leaves
constexpr int kExpiredFlag = 8;            // user flag A8 marks an ended subscription

struct RunState {
  std::string TodayText;        // MM/DD/YY, made once; its '/' become blanks at the first test
  int64_t RecordCounter = 0;    // records read so far
  int64_t RecordCount = 0;      // whole records in UserData.Dat when it was opened
  std::string SubscriberName;   // capitalised when the subscriber is expired
  std::string StartText;        // separators changed in place by the expiry test
  std::string EndText;          // as stored
  uint16_t OldLevel = 0;        // SignupSecurity
  int16_t Days = 0;             // SubscriptionDays
  int32_t Elapsed = 0;          // days from the start date to today
  uint16_t StoredRecordNo = 0;  // UsersRecordNo of the subscription record
  uint16_t NewLevel = kExpiredSecurity;  // the level stored: 10, or the user's lower one
};

}  // namespace qvl::analyzer
