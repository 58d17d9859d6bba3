// The door's own state for one run, and the context every door operation takes: the kit,
// that state, the command line and the host services the sysop's shell needs.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/node_status.h"
#include "common/ra_files.h"
#include "door/command_line.h"
#include "doorkit/door_kit.h"

namespace door {

// Where the door was when a fault ended it: the first location number of the fault report.
enum Operation : uint16_t {
  kOpNone = 0,
  kOpStartup = 1,                 // DoorStartup
  kOpMenu = 2,                    // SubscriptionMenu
  kOpQuestionnaire = 3,           // Questionnaire and PhoneCheck
  kOpCheckDuplicate = 4,          // CheckDuplicate
  kOpStore = 5,                   // StoreSubscription
  kOpFinish = 6,                  // FinishSignup
  kOpSysop = 7,                   // a sysop-key procedure or the page
  kOpExit = kit::kExitOperation,  // the exit procedures
};

// The record number a sign-up stores for a caller whose drop file names no user record.
constexpr uint16_t kNoUserRecord = 0xFFFF;

struct DoorState {
  // From CONFIG.RA.
  std::string UserFileDir1;
  std::string UserFileDir2;
  std::string SystemName;
  // From EXITINFO.BBS: the login date as MM/DD/YY and the caller's USERS.BBS record number
  // (for a DOOR32.SYS or DOOR.SYS call: today, and the drop file's record counted from 0;
  // none when the file gives a number of 0 or below).
  std::string LoginDate;  // the subscription's start when the caller signs up
  std::optional<uint16_t> UsersRecordNo;
  // The phone numbers of EXITINFO.BBS's user record, when it was read.
  std::optional<qvl::CallerPhones> ExitInfoPhones;
  // From the first source that has them: the caller's USERS.BBS record, the user record in
  // EXITINFO.BBS, DOOR.SYS. When none has one, NoPhoneReason says what each source gave.
  std::string Phone1;
  std::string Phone2;
  std::string NoPhoneReason;
  bool DisclaimerRead = false;
  bool RulesRead = false;
  bool PhoneMismatch = false;
  // QVL_PHONE_CHECK=off: a board that keeps no phone numbers; the sign-up asks for none.
  bool PhoneCheckOff = false;
  std::string ExpiryDate;  // set by StoreSubscription
  std::string Ending;      // how the run ended, for the system log ("signed up", ...)
  std::string Doing;       // what the caller is doing, for the node list (door/node_report.h)
  std::string DoingSince;  // since when, "YYYY-MM-DD HH:MM:SS"
};

// Runs the sysop's command interpreter on the sysop's terminal with `banner` shown first;
// the exit status, or -1 when it could not be started.
using ShellRunner = std::function<int(const std::string& program, std::string_view banner)>;

struct Door {
  explicit Door(kit::Kit& k) : Kit(k) {}

  kit::Kit& Kit;
  DoorState State;
  DoorOptions Options;                    // the whole command line as parsed
  kit::DropChoice Drop;                   // the drop files chosen for this call
  std::optional<kit::DropCaller> Caller;  // a DOOR32.SYS or DOOR.SYS call, once read
  ShellRunner RunShell;                   // empty: no shell on this console
  // Writes a line to standard error besides the console (the refused command line at
  // start-up, a missing CONFIG.RA or USERS.BBS), once the console is given back.
  std::function<void(std::string_view)> ErrorLine;
  // Offers the node to qvlwatch once the call's line is open (empty: no node watch).
  std::function<void()> OfferWatch;
  // Publishes the door's line in the node list (qvlwatch); empty: no node list.
  std::function<void(const qvl::NodeStatus&)> Report;
};

// The name the sysop page gives the sysop: the first name of the drop file's sysop.
inline const std::string& SysopPageName(const Door& d) { return d.Kit.State.SysopFirst; }

// Marks the operation in progress (Kit::Operation) for the fault report; the previous one
// comes back when the scope ends normally (an exception leaves the mark where the fault
// happened).
class OperationMark {
 public:
  OperationMark(Door& d, Operation op)
      : operation_(d.Kit.Operation),
        previous_(d.Kit.Operation),
        exceptions_(std::uncaught_exceptions()) {
    operation_ = op;
  }
  ~OperationMark() {
    if (std::uncaught_exceptions() == exceptions_) operation_ = previous_;
  }
  OperationMark(const OperationMark&) = delete;
  OperationMark& operator=(const OperationMark&) = delete;

 private:
  uint16_t& operation_;
  uint16_t previous_;
  int exceptions_;
};

// Thrown by the shell and the chat: the menu starts afresh at its top, the interrupted
// wait is abandoned.
struct MenuRestart {};

}  // namespace door
