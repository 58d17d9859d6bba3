#include "host/locale.h"

#include <string>

namespace host {

namespace {

// "en_US.UTF-8", "de_DE.utf8", "C.UTF-8@euro": the codeset after the dot, before any '@'.
bool NamesUtf8(const std::string& locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  std::string plain;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return plain == "utf8";
}

}  // namespace

bool Utf8Locale(const Env& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string value = env.Get(name).value_or("");
    if (value.empty()) continue;
    if (value == "C" || value == "POSIX") return true;
    return NamesUtf8(value);
  }
  return true;
}

}  // namespace host
