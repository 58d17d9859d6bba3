#include "analyzer/user_index.h"

#include <vector>

#include "common/pstring.h"
#include "common/ra_files.h"
#include "common/strings.h"

namespace qvl::analyzer {

void UserIndex::Add(int64_t n, std::span<const uint8_t> record) {
  std::string name = GetPString(record, kUserNameOffset, kUserNameMax);
  std::string upper = UpperString(name);
  exact_.try_emplace(std::move(name), n);  // the first record of a name wins
  upper_.try_emplace(std::move(upper), n);
}

void UserIndex::Load(host::RecordFile& users) {
  exact_.clear();
  upper_.clear();
  indexed_ = 0;
  const std::vector<uint8_t> bytes = users.ReadAllRecords();
  const uint8_t* data = bytes.data();
  const int64_t whole = static_cast<int64_t>(bytes.size() / kUserRecordSize);
  exact_.reserve(static_cast<size_t>(whole));
  upper_.reserve(static_cast<size_t>(whole));
  for (int64_t n = 0; n < whole; ++n)
    Add(n, std::span<const uint8_t>(data + n * kUserRecordSize, kUserRecordSize));
  indexed_ = whole;
  Extend(users);  // records the file gained while it was being read
}

void UserIndex::Extend(host::RecordFile& users) {
  std::vector<uint8_t> record(kUserRecordSize);
  for (int64_t count = users.Count(); indexed_ < count; ++indexed_) {
    users.Read(indexed_, record);
    Add(indexed_, record);
  }
}

std::optional<int64_t> UserIndex::FirstExact(const std::string& name) const {
  auto it = exact_.find(name);
  if (it == exact_.end()) return std::nullopt;
  return it->second;
}

std::optional<int64_t> UserIndex::FirstUpper(const std::string& upperName) const {
  auto it = upper_.find(upperName);
  if (it == upper_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qvl::analyzer
