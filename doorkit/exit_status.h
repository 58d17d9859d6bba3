// How a program built on the kit ends: one record of its exit code, the fault that ended it
// (if one did) and the step of the exit procedure that failed (if one did). RunKit and the
// exit procedure write it, through RecordEnding alone; the program's exit hook reports from
// it and main returns its code.
//
// Fault codes (the fault report's "Exitcode = " line and the process's exit code):
//   100 read error, 101 write error, 103 file not open (their DOS numbers);
//   102 any other failed file operation (not found, path not found, too many open files,
//       access denied: the DOS number is in the Offset line);
//   201 range failure, 203 out of memory, 215 arithmetic failure, 255 any other internal error.
// Location: Segment = the program's operation in progress (Kit::Operation), or
// kExitOperation inside the exit procedure; Offset = the DOS error number of a failed file
// operation, else 0.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>

namespace kit {

constexpr int kFaultReadError = 100;
constexpr int kFaultWriteError = 101;
constexpr int kFaultFileError = 102;
constexpr int kFaultFileNotOpen = 103;
constexpr int kFaultRange = 201;
constexpr int kFaultMemory = 203;
constexpr int kFaultArithmetic = 215;
constexpr int kFaultInternal = 255;

// The Segment of a fault inside the exit procedure.
constexpr uint16_t kExitOperation = 8;

// A fault: an internal error (any exception but the program's own exit) that ends the
// program with a five-line report.
struct FaultRecord {
  int Code = 0;          // the fault code, above
  uint16_t Segment = 0;  // where it happened
  uint16_t Offset = 0;   // the DOS error number of a failed file operation, else 0
  bool operator==(const FaultRecord&) const = default;
};

// The steps of the exit procedure, in their order.
enum class ExitStep : uint8_t {
  kNone = 0,          // not in the exit procedure
  kExitInfoForm = 1,  // EXITINFO.BBS back to the form the board wrote
  kFossil = 2,        // the serial driver released
  kExitHook = 3,      // the program's exit hook
};

struct ExitStatus {
  int Code = 0;                           // the process's exit code
  std::optional<FaultRecord> Fault;       // the fault that ended the program
  ExitStep FailedStep = ExitStep::kNone;  // the first exit step that ended early
};

// The fault for an exception raised inside `operation`.
FaultRecord ClassifyFault(const std::exception_ptr& error, uint16_t operation);

// Records an ending: `ending` is what ended the program's body (`step` kNone) or an exit
// step, null for a body that returned (code 0) or a step that did. A qvl::ProgramExit gives
// its code; any other exception is a fault, located at `operation` (kExitOperation in an exit
// step), and ends with the fault's code. A fault, once recorded, stays the ending; otherwise
// a step's own ending replaces the code, as the later steps still run.
void RecordEnding(ExitStatus& status, const std::exception_ptr& ending, ExitStep step,
                  uint16_t operation);

}  // namespace kit
