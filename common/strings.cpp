#include "common/strings.h"

#include <algorithm>

#include "host/cp437.h"

namespace qvl {

void ReplaceChar(std::string& text, char oldCh, char newCh) {
  std::replace(text.begin(), text.end(), oldCh, newCh);
}

void RemoveChar(std::string& text, char ch) {
  text.erase(std::remove(text.begin(), text.end(), ch), text.end());
}

std::string UpperString(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string LowerString(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

namespace {

// A byte below 0x80 in caret notation when it is a control byte, else as it is.
void AppendCaret(std::string& out, uint8_t b) {
  if (b < 0x20) {
    out += '^';
    out += static_cast<char>(b + 0x40);
  } else if (b == 0x7F) {
    out += "^?";
  } else {
    out += static_cast<char>(b);
  }
}

}  // namespace

std::string VisibleText(std::string_view cp437, HighBytes high) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      AppendCaret(out, b);
    } else if (high == HighBytes::Utf8) {
      host::AppendUtf8(out, host::Cp437ToUnicode(b));
    } else if (high == HighBytes::Meta) {
      out += "M-";
      AppendCaret(out, static_cast<uint8_t>(b & 0x7F));
    } else {
      out += c;
    }
  }
  return out;
}

std::string CapitalizeWords(std::string_view text) {
  std::string s = LowerString(text);
  bool wordStart = true;
  for (char& c : s) {
    if (wordStart && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      wordStart = false;
    } else if (!wordStart && c == ' ') {
      wordStart = true;
    }
  }
  return s;
}

std::string CenterString(std::string_view text, uint8_t width, char fill) {
  std::string out(width, fill);
  size_t len = text.size();
  if (len <= width) {
    out.replace((width - len) / 2, len, text);
  } else {
    out.assign(text.substr((len - width) / 2, width));
  }
  return out;
}

int WordStart(std::string_view text, int start, int n) {
  int len = static_cast<int>(text.size());
  if (len == 0 || n == 0 || start > len) return 0;
  bool expecting = true;
  int count = 0;
  for (int pos = start < 1 ? 1 : start; pos <= len; ++pos) {
    char c = text[static_cast<size_t>(pos - 1)];
    if (c != ' ' && expecting) {
      ++count;
      expecting = false;
      if (count == n) return pos;
    } else if (c == ' ' && !expecting) {
      expecting = true;
    }
  }
  return 0;
}

std::string ExtractWords(std::string_view text, int first, int count) {
  if (text.empty()) return {};
  int s = WordStart(text, 1, first);
  if (s == 0) return {};
  int e = WordStart(text, s, count + 1);
  if (e != 0) {
    e -= 1;
    while (e > s && text[static_cast<size_t>(e - 1)] == ' ') --e;
  } else {
    e = static_cast<int>(text.size());
  }
  if (e < s) return {};
  return std::string(text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1)));
}

}  // namespace qvl
