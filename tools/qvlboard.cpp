// qvlboard [--remote] DIR: writes the sample board tree into DIR, dated today.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/system_clock.h"
#include "sample/sample_board.h"

namespace {

constexpr const char* kUsage =
    "usage: qvlboard [--remote] DIR\n"
    "Writes a sample board into DIR: RA/CONFIG.RA, RA/USERS.BBS and the node directory\n"
    "NODE1/ (drop files, DISCLAIM and REGS screens, UserData.Dat), dated today. DIR must\n"
    "be new or empty: a folder that holds anything (a board's own files) is refused.\n"
    "Then run the programs in DIR/NODE1 with QVL_DRIVE_C=DIR and DIR/RA on PATH.\n"
    "Its users and subscriptions are sample data: on a real board start from an empty\n"
    "UserData.Dat (the sample's subscriptions name user records 0-5, which a real\n"
    "board's expiry run would change).\n"
    "\n"
    "  --remote  DORINFO1.DEF names a remote call on COM1 at 19200 baud instead of a\n"
    "            local call (COM0): the door serves a caller on the line QVL_COM1 names,\n"
    "            e.g. a telnet node through examples/qvl-node.sh\n";

// A folder that already holds something: the sample's files would replace a board's own
// (its UserData.Dat, USERS.BBS, CONFIG.RA) without a word.
bool HoldsFiles(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::exists(dir, ec) &&
         !(std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec));
}

}  // namespace

int main(int argc, char** argv) {
  bool remote = false;
  const char* dir = nullptr;
  bool wrong = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("qvlboard %s\n", QVL_VERSION);
      return 0;
    }
    if (arg == "--remote") {
      remote = true;
    } else if (dir == nullptr && !arg.empty() && arg[0] != '-') {
      dir = argv[i];
    } else {
      wrong = true;
    }
  }
  if (wrong || dir == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string root = dir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (HoldsFiles(root)) {
    std::fprintf(stderr,
                 "qvlboard: %s is not an empty folder; the sample board is written only into a "
                 "new or empty one\n",
                 root.c_str());
    return 1;
  }
  try {
    host::SystemClock clock;
    const auto dorinfo = remote ? qvl::sample::RemoteDorinfo(1) : qvl::sample::DorinfoFields{};
    auto layout = qvl::sample::WriteSampleBoard(root, clock.Now(), dorinfo);
    std::printf("Sample board written to %s\n", layout.Root.c_str());
    std::printf("  system directory: %s\n  node directory:   %s\n", layout.SystemDir.c_str(),
                layout.NodeDir.c_str());
    std::printf("  the call:         %s\n",
                remote ? "remote, on COM1 (the door's line is QVL_COM1)" : "local (COM0)");
    std::printf("Environment:\n");
    for (const auto& [name, value] : layout.Env)
      std::printf("  %s=%s\n", name.c_str(),
                  (name == "PATH" ? layout.SystemDir + ":$PATH" : value).c_str());
    std::printf(
        "Its six users and five subscriptions are sample data: on a real board start from\n"
        "an empty UserData.Dat, not this one.\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qvlboard: %s\n", e.what());
    return 1;
  }
}
