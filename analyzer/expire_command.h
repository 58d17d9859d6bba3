// --expire-command CMD: for a board whose user base is not USERS.BBS, CMD ends each
// subscription that has run out. CMD is split into words as a shell would split it (blanks
// separate words; '...' and "..." quote; a backslash escapes the next character) but never
// evaluated: nothing is expanded, and a character a shell would give a meaning when it
// stands unquoted (| & ; < > ( ) $ ` * ? [ and ~ or # at the start of a word) or inside
// double quotes ($ `) is refused, as is a NAME=value before the command, so no one mistakes
// it for a shell command line. A shell runs only when CMD names one (sh -c '...'). The
// command gets the subscriber in its environment: QVL_NAME (as stored in UserData.Dat),
// QVL_USER_RECORD, QVL_SIGNUP_SECURITY and QVL_EXPIRED (the expiry date as stored).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/run_state.h"
#include "host/process.h"

namespace qvl::analyzer {

struct CommandWords {
  std::vector<std::string> Words;
  std::string Error;  // not empty: why the text cannot be used
};
CommandWords SplitCommandWords(std::string_view text);

using Environment = std::vector<std::pair<std::string, std::string>>;
// The variables the command gets for the subscriber in the run state.
Environment ExpireEnvironment(const RunState& s, uint16_t usersRecordNo);

// Runs a command: host::RunCommand, or a test's stand-in.
using CommandRunner =
    std::function<host::CommandResult(const std::vector<std::string>&, const Environment&)>;

// Empty when the command succeeded (exit status 0), else why not, in a few words with the
// last line of its output ("exit status 3: no such user").
std::string CommandFailure(const host::CommandResult& r);

}  // namespace qvl::analyzer
