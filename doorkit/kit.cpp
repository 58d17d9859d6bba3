#include "doorkit/kit.h"

#include <exception>

#include "common/exit.h"
#include "doorkit/drop_files.h"
#include "doorkit/fossil.h"
#include "doorkit/kit_text.h"
#include "host/signals.h"

namespace kit {

void KitStartup(Kit& k) {
  // 1. Shared open mode: every file on this host is opened without deny modes already.
  // 2. The local screen.
  qvl::InitScreen(k.Screen, k.Console, k.Clock);
  // 3.-4. OUTBUFF and the defaults (the state's initialisers), start date and time.
  k.State = KitState{};
  ReadOutBuffSetting(k);
  const host::LocalTime now = k.Clock.Now();
  k.State.RunStartDate = DateText(now);
  k.State.RunStartTime = TimeText(now);
  // The growing panel's pauses are for the sysop's eyes: none when no console shows them.
  k.Screen.GrowDelay = k.Console.Headless() ? 0 : 100;
  // 5. The exit procedure: RunKit calls KitExit on every ending, the signals included.
  k.Signals = &host::InstallSignalWatch();
  k.ExitInstalled = true;
  k.Exiting = false;
}

namespace {

// Runs one step of the exit procedure; an ending inside it is recorded and the following
// steps still run.
template <typename F>
void RunExitStep(Kit& k, ExitStep which, F&& step) {
  try {
    step();
  } catch (...) {
    RecordEnding(k.Exit, std::current_exception(), which, k.Operation);
  }
}

}  // namespace

int RunKit(Kit& k, const std::function<void()>& body) {
  std::exception_ptr ending;
  try {
    body();
  } catch (...) {
    ending = std::current_exception();
  }
  RecordEnding(k.Exit, ending, ExitStep::kNone, k.Operation);
  KitExit(k);
  return k.Exit.Code;
}

void KitExit(Kit& k) {
  if (k.Exiting) return;  // runs once
  k.Exiting = true;
  RunExitStep(k, ExitStep::kExitInfoForm, [&] {
    // (a file already back in the 644-byte form is left alone)
    if (k.State.QuickFormat &&
        FileSizeOf(k, k.State.ExitInfoPath) != static_cast<uint32_t>(kQuickExitInfoSize)) {
      ConvertToQuick(k, k.State.ExitInfoPath);
    }
  });
  RunExitStep(k, ExitStep::kFossil, [&] {
    if (!k.State.KeepFossil) {
      ConsoleLine(k, "\xFE De-initializing FOSSIL", true);
      DeinitFossil(k);
    }
  });
  RunExitStep(k, ExitStep::kExitHook, [&] {
    if (k.State.ExitHook) k.State.ExitHook();
  });
}

void CheckSignals(const Kit& k) {
  if (k.Exiting) return;
  if (host::PendingSignal() != 0 || (k.Signals && k.Signals->Ready())) qvl::Halt(1);
}

void ConsoleLine(Kit& k, std::string_view text, bool final) {
  k.Ansi.Write(text);
  k.Ansi.Write("\r\n");
  if (final) k.Console.FinalLine(text);
}

}  // namespace kit
