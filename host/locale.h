// The character encoding the user's terminal expects, as the environment's locale names it.
#pragma once

#include "host/env.h"

namespace host {

// True when the locale the environment names (the first set of LC_ALL, LC_CTYPE and LANG)
// is a UTF-8 one, or when it names none or only the plain C/POSIX locale: the programs then
// speak UTF-8, as the local screen does (cron, env -i, a bare launcher). False for a locale
// with another character set (ISO-8859-1, KOI8-R...).
bool Utf8Locale(const Env& env);

}  // namespace host
