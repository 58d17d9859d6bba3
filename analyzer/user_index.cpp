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
  names_.reserve(static_cast<size_t>(users.Count()));
  Extend(users);
}

void UserIndex::Extend(host::RecordFile& users) {
  // A piece of the file at a time; whatever the file gained while it was read comes too.
  constexpr size_t kPieceRecords = 4096;
  std::vector<uint8_t> piece(kPieceRecords * kUserRecordSize);
  while (const size_t got = users.ReadRecords(indexed_, piece)) {
    for (size_t i = 0; i < got; ++i, ++indexed_)
      Add(indexed_, std::span<const uint8_t>(piece).subspan(i * kUserRecordSize, kUserRecordSize));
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
