// An index of USERS.BBS by name, built from one read of the file, so that finding the users
// of many expired subscribers costs one pass instead of one pass each. It answers the two
// lookups of the run: the first record whose Name equals a name exactly, and the first
// record whose Name equals it in upper case (letters a-z only). Both come from one entry
// per name in upper case, so the two lookups for a subscriber find the same entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/files.h"

namespace qvl::analyzer {

class UserIndex {
 public:
  // Indexes every whole record of the file (read in one go), replacing what was indexed.
  void Load(host::RecordFile& users);
  // Indexes the records added to the file since the last Load or Extend.
  void Extend(host::RecordFile& users);

  std::optional<int64_t> FirstExact(const std::string& name) const;
  std::optional<int64_t> FirstUpper(const std::string& upperName) const;
  int64_t Indexed() const { return indexed_; }

 private:
  // The records of one name in upper case: the first of them, and for each spelling the
  // first record bearing it, in the order the spellings first appear (the first spelling's
  // record is the first record).
  struct Entry {
    int64_t first = 0;
    std::string spelling;
    std::vector<std::pair<std::string, int64_t>> laterSpellings;
  };
  void Add(int64_t n, std::span<const uint8_t> record);

  std::unordered_map<std::string, Entry> names_;
  int64_t indexed_ = 0;
};

}  // namespace qvl::analyzer
