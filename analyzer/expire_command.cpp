#include "analyzer/expire_command.h"

#include <cstring>

namespace qvl::analyzer {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Characters a shell acts on where they stand unquoted.
bool ShellSpecial(char c, bool wordStart) {
  if (std::strchr("|&;<>()$`*?[", c) != nullptr) return true;
  return wordStart && (c == '~' || c == '#');
}

// NAME=value, which a shell takes as a variable for the command, not as the command.
bool IsAssignment(const std::string& word) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    const char c = word[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string Refused(char c, const char* where) {
  return std::string("'") + c + "' " + where +
         " would need a shell; quote it, or run one: sh -c '...'";
}

}  // namespace

CommandWords SplitCommandWords(std::string_view text) {
  CommandWords out;
  std::string word;
  bool inWord = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (Blank(c)) {
      if (inWord) out.Words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    const bool wordStart = !inWord;
    inWord = true;
    if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return {{}, "a ' is not closed"};
      word.append(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == text.size()) return {{}, "a \" is not closed"};
        const char d = text[i];
        if (d == '"') break;
        if (d == '$' || d == '`') return {{}, Refused(d, "inside \"...\"")};
        if (d == '\\' && i + 1 < text.size() && std::strchr("\"\\$`\n", text[i + 1])) {
          if (text[++i] != '\n') word += text[i];
          continue;
        }
        word += d;
      }
      ++i;
    } else if (c == '\\') {
      if (i + 1 == text.size()) return {{}, "a \\ ends the command"};
      if (text[i + 1] != '\n') word += text[i + 1];
      i += 2;
    } else if (ShellSpecial(c, wordStart)) {
      return {{}, Refused(c, "unquoted")};
    } else {
      word += c;
      ++i;
    }
  }
  if (inWord) out.Words.push_back(std::move(word));
  if (out.Words.empty()) return {{}, "the command is empty"};
  if (IsAssignment(out.Words[0]))
    return {{},
            "'" + out.Words[0] + "' before the command would need a shell; write env " +
                out.Words[0] + " ... or sh -c '...'"};
  return out;
}

Environment ExpireEnvironment(const RunState& s, uint16_t usersRecordNo) {
  return {{"QVL_NAME", s.SubscriberName},
          {"QVL_USER_RECORD", std::to_string(usersRecordNo)},
          {"QVL_SIGNUP_SECURITY", std::to_string(s.OldLevel)},
          {"QVL_EXPIRED", s.EndText}};
}

std::string CommandFailure(const host::CommandResult& r) {
  if (!r.Started) return std::string("could not be started: ") + std::strerror(r.StartError);
  std::string why;
  if (r.Signal != 0) {
    why = "ended by signal " + std::to_string(r.Signal);
  } else if (r.ExitStatus != 0) {
    why = "exit status " + std::to_string(r.ExitStatus);
  } else {
    return {};
  }
  // The last line it wrote, which is as a rule the one that says why.
  std::string_view out = r.Output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
    out.remove_suffix(1);
  const size_t nl = out.find_last_of('\n');
  if (nl != std::string_view::npos) out.remove_prefix(nl + 1);
  if (!out.empty()) why += ": " + std::string(out.substr(0, 200));
  return why;
}

}  // namespace qvl::analyzer
