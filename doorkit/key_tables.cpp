#include "doorkit/key_tables.h"

namespace kit {
namespace {

// Runs the procedure of the first entry whose key text equals keyText.
bool RunFirstMatch(const std::array<KeyEntry, kKeySlots>& table, const std::string& keyText) {
  for (const KeyEntry& e : table) {
    if (e.KeyText.empty() || e.KeyText != keyText) continue;
    // A copy: the procedure may change the table it came from.
    const std::function<void()> proc = e.Proc;
    if (proc) proc();
    return true;
  }
  return false;
}

}  // namespace

std::string ExtendedKeyText(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

void SetKeyEntry(std::array<KeyEntry, kKeySlots>& table, int slot, uint8_t scan,
                 std::function<void()> proc) {
  if (slot < 1 || slot > kKeySlots) return;
  table[static_cast<size_t>(slot - 1)] = KeyEntry{ExtendedKeyText(scan), std::move(proc)};
}

bool DispatchKey(Kit& k, const std::string& keyText, bool local) {
  bool ran = false;
  if (local && k.State.SysopKeysOn) ran = RunFirstMatch(k.State.SysopKeys, keyText);
  if (k.State.UserKeysOn) ran = RunFirstMatch(k.State.UserKeys, keyText) || ran;
  return ran;
}

}  // namespace kit
