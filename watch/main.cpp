// qvlwatch: the running doors of this board's nodes, and the sysop's terminal attached to
// one of them as its local console.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/node_status.h"
#include "common/strings.h"
#include "host/env.h"
#include "host/locale.h"
#include "host/node_watch.h"
#include "host/terminal.h"
#include "watch/node_list.h"

namespace {

constexpr const char* kUsage =
    "usage: qvlwatch [NODE | FOLDER]\n"
    "\n"
    "With no argument: the running doors, one a line: node, caller, minutes left, what\n"
    "the caller is doing (menu, a text screen, the questionnaire, the phone check, chat,\n"
    "paging the sysop), since when, process id. On a terminal as a table; otherwise as\n"
    "tab-separated fields (node, caller, minutes, doing, since, pid, watched, folder).\n"
    "\n"
    "With a node number (1..255) or a node folder: this terminal becomes that node's\n"
    "local console, with the status bar and the sysop keys, until Alt-D or until the\n"
    "terminal is closed; the call goes on either way. Alt-J (the shell) is not offered\n"
    "on a watching terminal: use a shell of your own. Only the door's own user and root\n"
    "may watch it; one terminal at a time.\n"
    "\n"
    "Environment:\n"
    "  QVL_WATCH_DIR  the folder where the doors are found (default /tmp/qvl-UID; root\n"
    "                 looks in every user's)\n"
    "  TERM           this terminal's type, which the door draws with\n"
    "\n"
    "Exit codes: 0 done (the list written, or the terminal given back), 1 no door runs on\n"
    "that node, 2 the attach is refused (another terminal watches the node, not your\n"
    "door, the terminal cannot be used, doors in two users' folders claim the node),\n"
    "3 command line refused or not run on a terminal.\n";

constexpr int kNoDoor = 1;
constexpr int kRefused = 2;
constexpr int kUsageError = 3;

struct Found {
  qvl::NodeStatus Status;
  std::string Socket;
  std::string Rendezvous;
};

std::vector<Found> RunningDoors(const host::Env& env) {
  std::vector<Found> doors;
  for (const auto& n : host::ListRunningNodes(env)) {
    if (auto s = qvl::ParseNodeStatus(n.StatusText)) doors.push_back({*s, n.Socket, n.Rendezvous});
  }
  return doors;
}

int List(const host::Env& env) {
  std::vector<qvl::NodeStatus> nodes;
  for (const auto& d : RunningDoors(env)) nodes.push_back(d.Status);
  const bool terminal = host::StdoutIsTerminal();
  std::fputs(qvl::watch::NodeList(nodes, terminal, host::Utf8Locale(env)).c_str(), stdout);
  return 0;
}

// The doors a node number or node folder names. Root looks in every user's folder, and
// what a door says of itself (its node, its folder) is its own word: when doors of two
// users' folders claim the same node, another user's program may pose as a board's door, so
// the sysop must choose the folder (QVL_WATCH_DIR) rather than be handed the first found.
std::vector<Found> FindDoors(const host::Env& env, const std::string& arg) {
  const int node = qvl::watch::NodeArgument(arg);
  const std::string folder = node == 0 ? host::RealFolder(arg) : std::string();
  std::vector<Found> found;
  for (auto& d : RunningDoors(env)) {
    if (node != 0 ? d.Status.Node == node : d.Status.Folder == folder) found.push_back(d);
  }
  return found;
}

// One line naming the rendezvous folders of an ambiguous choice.
std::string FoldersOf(const std::vector<Found>& doors) {
  std::string out;
  for (const auto& d : doors) {
    if (out.find(d.Rendezvous) != std::string::npos) continue;
    out += (out.empty() ? "" : ", ") + d.Rendezvous;
  }
  return out;
}

int Attach(const host::Env& env, const std::string& arg) {
  if (!host::StdioIsTerminal()) {
    std::fputs("qvlwatch: watching a door needs a terminal on standard input and output\n", stderr);
    return kUsageError;
  }
  const std::vector<Found> doors = FindDoors(env, arg);
  const char* kind = qvl::watch::NodeArgument(arg) != 0 ? "node" : "folder";
  if (doors.empty()) {
    std::fprintf(stderr, "qvlwatch: no door runs on %s %s\n", kind, arg.c_str());
    return kNoDoor;
  }
  if (std::any_of(doors.begin(), doors.end(),
                  [&doors](const Found& d) { return d.Rendezvous != doors.front().Rendezvous; })) {
    const std::string folders = qvl::VisibleText(FoldersOf(doors), true);
    std::fprintf(stderr,
                 "qvlwatch: %s %s is claimed by doors in %s: set QVL_WATCH_DIR to the folder of "
                 "the door to watch\n",
                 kind, qvl::VisibleText(arg, true).c_str(), folders.c_str());
    return kRefused;
  }
  const Found* door = &doors.front();
  const std::string node = "node " + std::to_string(door->Status.Node);
  const auto outcome = host::AttachTerminal(door->Socket, env.Get("TERM").value_or(""));
  if (!outcome.Connected) {
    std::fprintf(stderr, "qvlwatch: %s: %s\n", node.c_str(), outcome.Error.c_str());
    return kNoDoor;
  }
  if (outcome.Reply != "ok") {
    std::fprintf(stderr, "qvlwatch: %s: %s\n", node.c_str(),
                 outcome.Reply.empty() ? "the door did not answer" : outcome.Reply.c_str());
    return kRefused;
  }
  if (outcome.Last == "detached") {
    std::fprintf(stderr, "qvlwatch: detached from %s; the call goes on\n", node.c_str());
  } else {
    std::fprintf(stderr, "qvlwatch: the door on %s has ended\n", node.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> params(argv + 1, argv + argc);
  if (!params.empty() && params[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!params.empty() && params[0] == "--version") {
    std::printf("qvlwatch %s\n", QVL_VERSION);
    return 0;
  }
  // An option it does not have (-x, --node) is no node folder: a folder of that name is ./-x.
  if (params.size() > 1 || (!params.empty() && (params[0].empty() || params[0][0] == '-'))) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  host::ProcessEnv env;
  return params.empty() ? List(env) : Attach(env, params[0]);
}
