// Runs a parsed program against the plug-ins loaded into a stand-in host.
// Objects of plug-in classes are made and called through the host exactly
// as a host program's would be; classes that the program defines become
// host-side classes, so plug-ins can call back into them.
#ifndef OSKHOST_BASIC_INTERPRETER_H
#define OSKHOST_BASIC_INTERPRETER_H

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "Syntax.h"
#include "oskhost/Host.h"

namespace oskhost::basic {

// A run-time error: the line of the program and what went wrong.
class RunError : public std::runtime_error {
 public:
  RunError(int line, const std::string& message) : std::runtime_error(message), line(line) {}
  int line;
};

class Interpreter {
 public:
  // `program` must outlive the interpreter; Print writes to `out`.
  Interpreter(Host& host, const Program& program, std::ostream& out);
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
