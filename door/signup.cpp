#include "door/signup.h"

#include "common/dates.h"
#include "common/exit.h"
#include "common/strings.h"
#include "door/node_report.h"
#include "door/startup.h"
#include "doorkit/door_kit.h"
#include "host/errors.h"

namespace door {

void Questionnaire(Door& d) {
  OperationMark mark(d, kOpQuestionnaire);
  kit::Kit& k = d.Kit;
  ReportDoing(d, kDoingQuestionnaire);
  kit::ClearScreen(k);
  const char answer = kit::AskYesNo(k, " Did you Read the Disclaimer and BBS Regulations ?  ", 14);
  if (answer == 'N') {
    kit::PrintLn(k, 0, 12, 0, " Please go back and Do so Now ");
    kit::Delay(k, 1000);
    return;
  }
  if (!d.State.DisclaimerRead && !d.State.RulesRead) {
    kit::PrintLn(k, 0, 12, 0, " No You didn't Please go back and Do so Now ");
    kit::Delay(k, 1000);
    return;
  }
  if (!d.State.DisclaimerRead || !d.State.RulesRead) return;

  if (!d.State.PhoneCheckOff) PhoneCheck(d);
  CheckDuplicate(d);
  StoreSubscription(d);
  kit::NewLine(k);
  kit::Print(k, 0, 11, 0, " Your Account will Expire on ");
  kit::PrintLn(k, 0, 15, 0, d.State.ExpiryDate);
  kit::Delay(k, 2000);
  FinishSignup(d);
}

namespace {

// No source has a phone number for the caller: the security check could never pass, so the
// caller is told and the door ends as after a refused duplicate, with nothing stored.
[[noreturn]] void RefuseWithoutPhone(Door& d) {
  kit::Kit& k = d.Kit;
  kit::NewLine(k);
  kit::PrintLn(k, 0, 12, 0, kNoPhoneText);
  kit::PrintLn(k, 0, 14, 0, "");
  kit::Delay(k, 2000);
  const std::string line = "qvldoor: sign-up refused: no phone number on file for " +
                           k.State.UserName + " (" + d.State.NoPhoneReason + ")";
  Note(d, line, true);
  d.State.Ending = "sign-up refused: no phone number on file";
  qvl::Halt(0);
}

}  // namespace

void PhoneCheck(Door& d) {
  kit::Kit& k = d.Kit;
  if (d.State.Phone1.empty() && d.State.Phone2.empty()) RefuseWithoutPhone(d);
  ReportDoing(d, kDoingPhoneCheck);
  for (;;) {
    kit::ClearScreen(k);
    kit::NewLine(k);
    kit::NewLine(k);
    kit::PrintLn(k, 0, 12, 0, "  Security Check ");
    kit::NewLine(k);
    kit::Print(k, 0, 11, 0, " Enter one of the Phone Numbers you Logged On With  ");
    kit::SetColor(k, 0, 15, 0);
    std::string entered = kit::InputPhone(k);
    kit::NewLine(k);
    kit::SetColor(k, 0, 11, 0);
    kit::Print(k, 0, 11, 0, " You Entered ");
    kit::Print(k, 0, 15, 0, entered);
    if (kit::AskYesNo(k, " Is this Correct ?", 11) == 'N') continue;
    qvl::RemoveChar(entered, '-');
    qvl::RemoveChar(d.State.Phone1, '-');
    qvl::RemoveChar(d.State.Phone2, '-');
    if (entered == d.State.Phone1 || entered == d.State.Phone2) {
      d.State.PhoneMismatch = false;
      return;
    }
    kit::NewLine(k);
    kit::NewLine(k);
    kit::PrintLn(k, 0, 12, 0,
                 " That Phone Number is not any of the Phone Numbers in your User Record ");
    kit::Delay(k, 1000);
    d.State.PhoneMismatch = true;
  }
}

void CheckDuplicate(Door& d) {
  OperationMark mark(d, kOpCheckDuplicate);
  kit::Kit& k = d.Kit;
  auto file = qvl::SubscriptionFile::TryOpen(host::OpenMode::ReadOnly);
  if (!file) return;  // nothing to compare with
  const std::vector<qvl::SubscriptionRecord> records = file->ReadAll();
  file->Close();
  for (const auto& rec : records) {
    // JOHN SMITH (a name edited in qvledit) and John Smith are one caller.
    if (!qvl::SameIgnoringCase(rec.SubscriberName, k.State.UserName)) continue;
    kit::NewLine(k);
    kit::PrintLn(k, 0, 12, 0, " Your Name is already in the DataBase");
    kit::PrintLn(k, 0, 14, 0, "");
    kit::Delay(k, 2000);
    d.State.Ending = "refused as a duplicate";
    FinishSignup(d);
  }
}

qvl::SubscriptionRecord SignupRecord(const Door& d) {
  // The length was checked at start-up; a text that is not a number counts as 0 days.
  const int16_t days = SubscriptionDays(SubscriptionLengthText(d)).value_or(0);
  qvl::SubscriptionRecord rec;
  rec.SubscriberName = d.Kit.State.UserName;
  rec.UsersRecordNo = d.State.UsersRecordNo.value_or(kNoUserRecord);
  rec.SignupSecurity = d.Kit.State.Security;
  rec.SubscriptionStart = d.State.LoginDate;
  rec.SubscriptionEnd = qvl::AddDaysToDate(d.State.LoginDate, 1, days);
  rec.SubscriptionDays = days;
  return rec;
}

void StoreSubscription(Door& d) {
  OperationMark mark(d, kOpStore);
  const qvl::SubscriptionRecord rec = SignupRecord(d);
  d.State.ExpiryDate = rec.SubscriptionEnd;
  try {
    auto file = qvl::SubscriptionFile::OpenOrCreate();
    // Count and write under one lock: every node gets its own record. The caller is told
    // only once the record is on disk.
    file.Append(rec, /*flush=*/true);
    file.Close();
    d.State.Ending = "signed up, expires " + rec.SubscriptionEnd;
  } catch (const host::FileError&) {
    // A sign-up that was not stored is never confirmed: the caller is told, and the door
    // ends with the fault report, so the sysop learns of it from PROG_ERR.LOG.
    kit::NewLine(d.Kit);
    kit::PrintLn(d.Kit, 0, 12, 0, kStoreFailedText);
    kit::Delay(d.Kit, 2000);
    throw;
  }
}

void FinishSignup(Door& d) {
  OperationMark mark(d, kOpFinish);
  if (FlagOptionOn(d)) kit::SetUserFlag(d.Kit, 8, 2);
  qvl::Halt(0);
}

}  // namespace door
