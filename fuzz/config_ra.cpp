// CONFIG.RA as a board could leave it: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ra_files.h"
#include "host/fake/map_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvl::SystemConfig c = qvl::ParseSystemConfig(std::span<const uint8_t>(data, size));
  // Each field is bounded, and the directories go through the path mapping.
  if (c.UserFileDir1.size() > qvl::kConfigPathMax || c.UserFileDir2.size() > qvl::kConfigPathMax)
    __builtin_trap();
  host::MapEnv env({{"QVL_DRIVE_C", "/nonexistent/c"}});
  (void)qvl::UserFilePath(c.UserFileDir1, qvl::kUsersFileName, env);
  (void)qvl::UserFilePath(c.UserFileDir2, qvl::kUsersFileName, env);
  return 0;
}
