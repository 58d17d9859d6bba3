#include "analyzer/user_index.h"

#include <vector>

#include "common/pstring.h"
#include "common/ra_files.h"
#include "common/strings.h"

namespace qvl::analyzer {

void UserIndex::Add(int64_t n, std::span<const uint8_t> record) {
  std::string name = GetPString(record, kUserNameOffset, kUserNameMax);
  auto [it, added] = names_.try_emplace(UpperString(name));
  Entry& e = it->second;
  if (added) {
    e.first = n;
    e.spelling = std::move(name);
    return;
  }
  // The first record of a spelling wins.
  if (name == e.spelling) return;
  for (const auto& later : e.laterSpellings) {
    if (later.first == name) return;
  }
  e.laterSpellings.emplace_back(std::move(name), n);
}

void UserIndex::Load(host::RecordFile& users) {
  names_.clear();
  indexed_ = 0;
  const std::vector<uint8_t> bytes = users.ReadAllRecords();
  const uint8_t* data = bytes.data();
  const int64_t whole = static_cast<int64_t>(bytes.size() / kUserRecordSize);
  names_.reserve(static_cast<size_t>(whole));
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
  const auto it = names_.find(UpperString(name));
  if (it == names_.end()) return std::nullopt;
  const Entry& e = it->second;
  if (e.spelling == name) return e.first;
  for (const auto& [spelling, n] : e.laterSpellings) {
    if (spelling == name) return n;
  }
  return std::nullopt;
}

std::optional<int64_t> UserIndex::FirstUpper(const std::string& upperName) const {
  const auto it = names_.find(upperName);
  if (it == names_.end()) return std::nullopt;
  return it->second.first;
}

}  // namespace qvl::analyzer
