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

// Splits a command line into words as a shell would, refusing what only a shell could do.
// Each step reads one character, or one quoted or escaped part, at the position; a step
// that refuses the text returns why.
class WordSplitter {
 public:
  explicit WordSplitter(std::string_view text) : text_(text) {}

  // The words, or (Error set) why the text cannot be used.
  CommandWords Split() {
    CommandWords out;
    while (i_ < text_.size()) {
      if (Blank(text_[i_])) {
        EndWord(out.Words);
        ++i_;
        continue;
      }
      const bool wordStart = !inWord_;
      inWord_ = true;
      std::string error = Part(wordStart);
      if (!error.empty()) return {{}, std::move(error)};
    }
    EndWord(out.Words);
    return out;
  }

 private:
  void EndWord(std::vector<std::string>& words) {
    if (inWord_) words.push_back(std::move(word_));
    word_.clear();
    inWord_ = false;
  }

  std::string Part(bool wordStart) {
    const char c = text_[i_];
    if (c == '\'') return SingleQuoted();
    if (c == '"') return DoubleQuoted();
    if (c == '\\') return Escaped();
    if (ShellSpecial(c, wordStart)) return Refused(c, "unquoted");
    word_ += c;
    ++i_;
    return {};
  }

  // '...': every character as it is.
  std::string SingleQuoted() {
    const size_t end = text_.find('\'', i_ + 1);
    if (end == std::string_view::npos) return "a ' is not closed";
    word_.append(text_.substr(i_ + 1, end - i_ - 1));
    i_ = end + 1;
    return {};
  }

  // "...": a backslash escapes " \ $ ` and a line end (which it removes); $ and ` are
  // refused.
  std::string DoubleQuoted() {
    for (++i_;; ++i_) {
      if (i_ == text_.size()) return "a \" is not closed";
      const char d = text_[i_];
      if (d == '"') break;
      if (d == '$' || d == '`') return Refused(d, "inside \"...\"");
      if (d == '\\' && i_ + 1 < text_.size() && std::strchr("\"\\$`\n", text_[i_ + 1])) {
        if (text_[++i_] != '\n') word_ += text_[i_];
        continue;
      }
      word_ += d;
    }
    ++i_;
    return {};
  }

  // \c: the next character as it is; a line end goes.
  std::string Escaped() {
    if (i_ + 1 == text_.size()) return "a \\ ends the command";
    if (text_[i_ + 1] != '\n') word_ += text_[i_ + 1];
    i_ += 2;
    return {};
  }

  std::string_view text_;
  size_t i_ = 0;
  std::string word_;
  bool inWord_ = false;
};

}  // namespace

CommandWords SplitCommandWords(std::string_view text) {
  CommandWords out = WordSplitter(text).Split();
  if (!out.Error.empty()) return out;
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
