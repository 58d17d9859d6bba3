// The two key tables: `SysopKeys` (extended keys from the local keyboard only) and
// `UserKeys` (extended keys from either side). GetKey consults them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "doorkit/kit.h"

namespace kit {

// The key text of an extended key: character 0 followed by the scan code.
std::string ExtendedKeyText(uint8_t scan);
// Fills entry slot (1..20) of a table with the key's scan code and its procedure.
void SetKeyEntry(std::array<KeyEntry, kKeySlots>& table, int slot, uint8_t scan,
                 std::function<void()> proc);
// Runs the procedures bound to keyText: `SysopKeys` when the key was local and
// `SysopKeysOn`, then `UserKeys` when `UserKeysOn`. True when a procedure ran.
bool DispatchKey(Kit& k, const std::string& keyText, bool local);

}  // namespace kit
