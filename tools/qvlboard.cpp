// qvlboard DIR: writes the sample board tree into DIR, dated today.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "host/errors.h"
#include "host/system_clock.h"
#include "sample/sample_board.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: qvlboard DIR\n"
        "Writes a sample board into DIR: RA/CONFIG.RA, RA/USERS.BBS and the node directory\n"
        "NODE1/ (drop files, DISCLAIM and REGS screens, UserData.Dat), dated today.\n"
        "Then run the programs in DIR/NODE1 with QVL_DRIVE_C=DIR and DIR/RA on PATH.\n");
    return argc == 2 ? 0 : 2;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("qvlboard %s\n", QVL_VERSION);
    return 0;
  }
  try {
    host::SystemClock clock;
    std::string root = argv[1];
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    auto layout = qvl::sample::WriteSampleBoard(root, clock.Now());
    std::printf("Sample board written to %s\n", layout.Root.c_str());
    std::printf("  system directory: %s\n  node directory:   %s\n", layout.SystemDir.c_str(),
                layout.NodeDir.c_str());
    std::printf("Environment:\n");
    for (const auto& [name, value] : layout.Env)
      std::printf("  %s=%s\n", name.c_str(),
                  (name == "PATH" ? layout.SystemDir + ":$PATH" : value).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qvlboard: %s\n", e.what());
    return 1;
  }
}
