// USERS.BBS records: any bytes, cut into 158-byte records (the last one may be short).
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ra_files.h"
#include "common/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> all(data, size);
  for (size_t off = 0; off < size; off += qvl::kUserRecordSize) {
    auto rec = all.subspan(off, std::min(qvl::kUserRecordSize, size - off));
    qvl::UserFileRecord r = qvl::UserRecordFromBytes(rec);
    std::string name = r.Name();
    if (name.size() > qvl::kUserNameMax || r.Phone1().size() > qvl::kPhoneMax ||
        r.Phone2().size() > qvl::kPhoneMax)
      __builtin_trap();
    (void)qvl::CapitalizeWords(name);
    (void)qvl::UpperString(name);
    for (int flag = 0; flag <= 33; ++flag) (void)r.Flag(flag);
    r.SetFlag(8, true);
    r.SetSecurityLevel(10);
  }
  return 0;
}
