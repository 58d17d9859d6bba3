#include "doorkit/exit_status.h"

#include <new>
#include <stdexcept>

#include "common/exit.h"
#include "host/errors.h"

namespace kit {

FaultRecord ClassifyFault(const std::exception_ptr& error, uint16_t operation) {
  FaultRecord f;
  f.Segment = operation;
  f.Code = kFaultInternal;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const host::FileError& e) {
    f.Offset = static_cast<uint16_t>(e.Code());
    switch (e.Code()) {
      case host::kReadBeyondEnd: f.Code = kFaultReadError; break;
      case host::kWriteError: f.Code = kFaultWriteError; break;
      case host::kFileNotOpen: f.Code = kFaultFileNotOpen; break;
      default: f.Code = kFaultFileError; break;
    }
  } catch (const std::bad_alloc&) {
    f.Code = kFaultMemory;
  } catch (const std::out_of_range&) {
    f.Code = kFaultRange;
  } catch (const std::length_error&) {
    f.Code = kFaultRange;
  } catch (const std::overflow_error&) {
    f.Code = kFaultArithmetic;
  } catch (const std::underflow_error&) {
    f.Code = kFaultArithmetic;
  } catch (const std::range_error&) {
    f.Code = kFaultArithmetic;
  } catch (const std::domain_error&) {
    f.Code = kFaultArithmetic;
  } catch (...) {
  }
  return f;
}

void RecordEnding(ExitStatus& status, const std::exception_ptr& ending, ExitStep step,
                  uint16_t operation) {
  const bool inExit = step != ExitStep::kNone;
  if (inExit && ending && status.FailedStep == ExitStep::kNone) status.FailedStep = step;
  if (status.Fault || (inExit && !ending)) return;
  try {
    if (ending) std::rethrow_exception(ending);
    status.Code = 0;
  } catch (const qvl::ProgramExit& e) {
    status.Code = e.code;
  } catch (...) {
    status.Fault = ClassifyFault(std::current_exception(), inExit ? kExitOperation : operation);
    status.Code = status.Fault->Code;
  }
}

}  // namespace kit
