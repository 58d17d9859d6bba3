// An environment for tests: a fixed set of variables.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/env.h"

namespace host {

class MapEnv final : public Env {
 public:
  MapEnv() = default;
  explicit MapEnv(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  void Set(const std::string& name, const std::string& value) { vars_[name] = value; }
  std::optional<std::string> Get(const std::string& name) const override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> vars_;
};

}  // namespace host
