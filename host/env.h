// Environment variables, read through an interface so a test can supply its own.
#pragma once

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

}  // namespace host
