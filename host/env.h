// Environment variables, read through an interface so a test can supply its own.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace host {

class Env {
 public:
  virtual ~Env() = default;
  // Exact-name lookup; nullopt when the variable is unset.
  virtual std::optional<std::string> Get(const std::string& name) const = 0;
};

// The process environment.
class ProcessEnv final : public Env {
 public:
  std::optional<std::string> Get(const std::string& name) const override;
};

// A fixed set of variables, for tests.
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
