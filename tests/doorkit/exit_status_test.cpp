// The one record of how a program ends: faults classified, and how the endings of the body
// and of the exit steps combine.
#include "doorkit/exit_status.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>

#include "common/exit.h"
#include "host/errors.h"

namespace {

using kit::ExitStatus;
using kit::ExitStep;
using kit::FaultRecord;

TEST(ExitStatus, FaultClassification) {
  struct Case {
    std::exception_ptr error;
    int code;
    uint16_t offset;
  };
  const Case cases[] = {
      {std::make_exception_ptr(host::FileError(100, "x")), 100, 100},
      {std::make_exception_ptr(host::FileError(101, "x")), 101, 101},
      {std::make_exception_ptr(host::FileError(5, "x")), 102, 5},
      {std::make_exception_ptr(host::FileError(103, "x")), 103, 103},
      {std::make_exception_ptr(std::out_of_range("x")), 201, 0},
      {std::make_exception_ptr(std::bad_alloc()), 203, 0},
      {std::make_exception_ptr(std::overflow_error("x")), 215, 0},
      {std::make_exception_ptr(std::runtime_error("x")), 255, 0},
  };
  for (const auto& c : cases) {
    const auto f = kit::ClassifyFault(c.error, 5);
    EXPECT_EQ(f.Code, c.code);
    EXPECT_EQ(f.Offset, c.offset);
    EXPECT_EQ(f.Segment, 5);
  }
}

std::exception_ptr Exit(int code) { return std::make_exception_ptr(qvl::ProgramExit{code}); }
std::exception_ptr FileError(int code) {
  return std::make_exception_ptr(host::FileError(code, "x"));
}

// The body's ending, then one exit step's, as RunKit and KitExit record them (operation 3).
TEST(ExitStatus, BodyThenExitStep) {
  struct Case {
    const char* what;
    std::exception_ptr body, step;
    int code;
    std::optional<FaultRecord> fault;
    ExitStep failed;
  };
  const Case cases[] = {
      {"return", nullptr, nullptr, 0, std::nullopt, ExitStep::kNone},
      {"exit", Exit(3), nullptr, 3, std::nullopt, ExitStep::kNone},
      {"body fault", FileError(2), nullptr, 102, FaultRecord{102, 3, 2}, ExitStep::kNone},
      // A step's own ending replaces the code; its fault is located in the exit procedure.
      {"step exit", Exit(1), Exit(4), 4, std::nullopt, ExitStep::kExitInfoForm},
      {"step fault", nullptr, FileError(5), 102, FaultRecord{102, 8, 5}, ExitStep::kExitInfoForm},
      {"step write", Exit(1), FileError(101), 101, FaultRecord{101, 8, 101},
       ExitStep::kExitInfoForm},
      // A fault stays the ending: its report and its code.
      {"fault then step exit", FileError(100), Exit(4), 100, FaultRecord{100, 3, 100},
       ExitStep::kExitInfoForm},
      {"fault then step fault", std::make_exception_ptr(std::bad_alloc()), FileError(101), 203,
       FaultRecord{203, 3, 0}, ExitStep::kExitInfoForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExitStatus s;
    kit::RecordEnding(s, c.body, ExitStep::kNone, 3);
    kit::RecordEnding(s, c.step, ExitStep::kExitInfoForm, 3);
    kit::RecordEnding(s, nullptr, ExitStep::kExitHook, 3);  // a step that returns changes nothing
    EXPECT_EQ(s.Code, c.code);
    EXPECT_EQ(s.Fault, c.fault);
    EXPECT_EQ(s.FailedStep, c.failed);
  }
}

TEST(ExitStatus, TheFirstFailedStepIsKept) {
  ExitStatus s;
  kit::RecordEnding(s, nullptr, ExitStep::kNone, 0);
  kit::RecordEnding(s, Exit(4), ExitStep::kExitInfoForm, 0);
  kit::RecordEnding(s, Exit(1), ExitStep::kFossil, 0);
  EXPECT_EQ(s.Code, 1);
  EXPECT_EQ(s.FailedStep, ExitStep::kExitInfoForm);
}

}  // namespace
