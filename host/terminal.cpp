#include "host/terminal.h"

#include <unistd.h>

namespace host {

bool StdoutIsTerminal() { return isatty(1) == 1; }
bool StdioIsTerminal() { return isatty(0) == 1 && isatty(1) == 1; }
std::unique_ptr<Console> OpenOwnTerminal() { return nullptr; }
std::unique_ptr<Console> OpenTerminalDevice(const std::string&) { return nullptr; }
void RestoreTerminalNow() {}

}  // namespace host
