// Helpers of the door benchmarks: a sample board with a remote caller on COM1 and the real
// qvldoor started on it (the caller's line: host::LoopbackTcpPair).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);
double Milliseconds(Clock::duration d);

// A board under root whose node directory has the caller on COM1 (DORINFO1.DEF line 4).
struct RemoteBoard {
  std::string root;
  std::string node;                  // the node directory the door runs in
  std::vector<std::string> environ;  // NAME=value: drive mapping, PATH, QVL_COM1, QVL_CONSOLE
};
RemoteBoard WriteRemoteBoard(const std::string& root);

// Starts `program` in the board's node directory with doorFd as descriptor 3 (QVL_COM1 =
// fd:3), a headless console (QVL_CONSOLE=none) and extra NAME=value entries; standard
// input is /dev/null, output and error go to /dev/null. Closes doorFd in this process.
pid_t StartDoor(const std::string& program, const RemoteBoard& board, int doorFd,
                const std::vector<std::string>& extraEnv = {});

// Writes all of s to fd (blocking), or as much as the peer takes before it closes.
void SendAll(int fd, const std::string& s);
// Reads from fd until `text` has arrived (true) or the peer closed (false).
bool ReadUntil(int fd, const std::string& text);
// Waits for the child and returns its exit code (128 + signal when killed).
int Reap(pid_t pid);

// The program next to this benchmark, or the path given.
std::string ProgramPath(const char* argv0, const char* given, const std::string& name);

double Median(std::vector<double> v);

// Processor time the process has used, in nanoseconds (the scheduler's own count), read once
// it is not running; -1 when it cannot be read.
long long CpuNs(pid_t pid);
// The minor page faults the process has taken.
long long MinorFaults(pid_t pid);

}  // namespace bench
