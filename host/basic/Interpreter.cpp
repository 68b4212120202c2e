/*
 * Every call is forwarded to a heap-held State; the destructor calls Release before DropInstances.
 */
#include "Interpreter.h"

#include "Runtime.h"

namespace oskhost::basic {

Interpreter::Interpreter(Host& host, const Program& program, std::ostream& out, Limits limits)
    : state_(std::make_unique<State>(host, program, out, limits)) {}

Interpreter::~Interpreter() {
  state_->Release();
  state_->DropInstances();
}

void Interpreter::Run() { state_->Run(); }

void Interpreter::Release() { state_->Release(); }

}  // namespace oskhost::basic
