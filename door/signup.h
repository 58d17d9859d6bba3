// The sign-up: the questionnaire, the security check against the caller's stored phone
// numbers, the duplicate check, the new subscription record and the end of the door.
#pragma once

#include <string>

#include "common/subscription_file.h"
#include "door/door_state.h"

namespace door {

// Choice C: both texts read, the phone check, the duplicate check, the store and the
// expiry message, then FinishSignup. Returns to the menu when the texts were not read.
void Questionnaire(Door& d);
// What the caller is told when no source has a phone number for them.
inline constexpr const char* kNoPhoneText =
    " Signing up needs a Phone Number in your User Record - please tell the Sysop ";
// Repeats the phone entry until the number equals one of the stored ones (the '-' of all
// three removed). With no phone number on file at all the caller is told so and the door
// ends with code 0, the reason in one line on the console.
void PhoneCheck(Door& d);
// Refuses a caller whose name is already in UserData.Dat (names compared without regard to letter
// case): the message, then FinishSignup. Returns when the name is new or there is no file.
void CheckDuplicate(Door& d);
// The caller's record as StoreSubscription writes it.
qvl::SubscriptionRecord SignupRecord(const Door& d);
// What the caller is told when the record could not be stored.
inline constexpr const char* kStoreFailedText =
    " Your Subscription could not be saved - please tell the Sysop ";
// Appends the caller's record to UserData.Dat (created when missing) under the record
// lock. Sets `ExpiryDate`. A file that cannot be opened or written is told to the caller
// and then ends the door as a fault (the FileError is rethrown).
void StoreSubscription(Door& d);
// Clears flag A8 when `FlagOption` is "ON", then ends the door with code 0.
[[noreturn]] void FinishSignup(Door& d);

}  // namespace door
