#include "host/locale.h"

#include <gtest/gtest.h>

#include "host/fake/map_env.h"

namespace {

TEST(Utf8Locale, FirstSetVariableDecidesAndNoneMeansUtf8) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool utf8;
  } cases[] = {
      {{}, true},  // cron, env -i: the programs speak UTF-8, as the screen does
      {{{"LANG", "C"}}, true},
      {{{"LANG", "POSIX"}}, true},
      {{{"LANG", "en_US.UTF-8"}}, true},
      {{{"LANG", "de_DE.utf8"}}, true},
      {{{"LANG", "sr_RS.UTF-8@latin"}}, true},
      {{{"LANG", "en_US.ISO-8859-1"}}, false},
      {{{"LANG", "en_US"}}, false},  // no codeset: the locale's own, not UTF-8
      {{{"LANG", "en_US.UTF-8"}, {"LC_CTYPE", "ru_RU.KOI8-R"}}, false},
      {{{"LC_CTYPE", "ru_RU.KOI8-R"}, {"LC_ALL", "C.UTF-8"}}, true},
      {{{"LC_ALL", ""}, {"LANG", "fr_FR.ISO-8859-15"}}, false},  // empty counts as unset
  };
  for (const Case& c : cases) {
    host::MapEnv env(c.vars);
    EXPECT_EQ(host::Utf8Locale(env), c.utf8) << (c.vars.empty() ? "" : c.vars.begin()->second);
  }
}

}  // namespace
