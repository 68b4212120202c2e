// Runs a parsed program against the plug-ins loaded into a stand-in host.
// Objects of plug-in classes are made and called through the host exactly
// as a host program's would be; classes that the program defines become
// host-side classes, so plug-ins can call back into them.
#ifndef OSKHOST_BASIC_INTERPRETER_H
#define OSKHOST_BASIC_INTERPRETER_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "Syntax.h"
#include "oskhost/Host.h"

namespace oskhost::basic {

// A run-time error: the line of the program and what went wrong. An
// interrupted run stops with one too, marked as such.
class RunError : public std::runtime_error {
 public:
  RunError(int line, const std::string& message, bool interrupted = false)
      : std::runtime_error(message), line(line), interrupted(interrupted) {}
  int line;
  bool interrupted;
};

// How far a program may go.
struct Limits {
  // Statements and loop rounds a program may run; 0 for no limit.
  uint64_t maxSteps = 0;
  // Calls that may be in progress at once; 0 for as many as the stack of
  // the thread that runs the program holds (a run stops with an error,
  // rather than overflow, when too little of it is left).
  std::size_t maxDepth = 0;
  // Set (by a signal handler) to stop the program at its next step.
  const volatile std::sig_atomic_t* interrupted = nullptr;
};

class Interpreter {
 public:
  // `program` must outlive the interpreter; Print writes to `out`.
  Interpreter(Host& host, const Program& program, std::ostream& out, Limits limits = Limits());
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Defines the program's classes and runs its top-level statements.
  // Throws RunError.
  void Run();
  // Drops every value the program still holds (its variables and the fields
  // of its objects), so that the ledger shows what the plug-ins kept.
  void Release();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace oskhost::basic

#endif  // OSKHOST_BASIC_INTERPRETER_H
