#include "RunCommand.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../basic/Interpreter.h"
#include "../basic/Lexer.h"
#include "../basic/Parser.h"
#include "LoadCheck.h"

namespace oskhost::tool {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// The first Ctrl-C stops the program at its next step; the handler then
// gives way, so that a second one ends the command at once.
extern "C" void OnInterrupt(int) { gInterrupted = 1; }

void CatchInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// Reads the program; false, with the reason said, when it cannot.
bool ReadProgram(const std::string& file, std::string& source) {
  const std::string shown = basic::Printable(file);
  struct stat info;
  if (stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::cerr << "oskhost run: " << shown << ": is a directory, not a program file\n";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "oskhost run: " << shown << ": cannot open: " << std::strerror(errno) << "\n";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  source = text.str();
  // A byte-order mark that some editors write is not part of the program.
  if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) source.erase(0, 3);
  return true;
}

// Runs the parsed program on a host that has loaded the plug-ins.
int Execute(const basic::Program& program, Host& host, const RunLimits& limits) {
  const std::string shown = basic::Printable(program.file);
  int status = 0;
  basic::Limits settings;
  settings.maxSteps = limits.maxSteps;
  settings.maxDepth = limits.maxDepth;
  settings.interrupted = &gInterrupted;
  basic::Interpreter interpreter(host, program, std::cout, settings);
  try {
    interpreter.Run();
  } catch (const basic::RunError& e) {
    std::cout.flush();
    if (e.interrupted) {
      std::cerr << "interrupted\n";
      return 130;
    }
    std::cerr << shown << ":" << e.line << ": run-time error: " << basic::Printable(e.what()) << "\n";
    status = 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << shown << ": run-time error: " << basic::Printable(e.what()) << "\n";
    status = 1;
  }
  std::cout.flush();
  // What the plug-ins still hold once the program has let go of everything.
  interpreter.Release();
  const std::vector<std::string> problems = host.LedgerProblems();
  if (!problems.empty()) {
    std::cerr << shown << ": the reference ledger after the run:\n";
    for (const std::string& problem : problems) std::cerr << "  " << basic::Printable(problem) << "\n";
    status = 1;
  }
  return status;
}

int Run(const std::string& file, const HostProfile& profile, std::vector<std::string> plugins,
        const RunLimits& limits) {
  std::string source;
  if (!ReadProgram(file, source)) return 1;
  basic::Program program;
  try {
    program = basic::Parse(source, file);
  } catch (const basic::SyntaxError& e) {
    std::cerr << basic::Printable(file) << ":" << e.at.line << ":" << e.at.column
              << ": syntax error: " << basic::Printable(e.what()) << "\n";
    return 1;
  }
  for (const basic::Warning& warning : program.warnings) {
    std::cerr << basic::Printable(file) << ":" << warning.at.line << ": warning: " << warning.message << "\n";
  }

  int status = LeaveOutLoadCrashes(profile, plugins, "oskhost run") ? 0 : 1;
  Host host(profile);
  for (const std::string& path : plugins) host.Load(path);
  host.CheckReferences();
  if (!host.errors().empty()) {
    std::cerr << "oskhost run: the plug-ins did not load cleanly, so " << basic::Printable(file)
              << " was not run:\n";
    for (const std::string& error : host.errors()) std::cerr << "  " << basic::Printable(error) << "\n";
    return 1;
  }
  const int result = Execute(program, host, limits);
  return result != 0 ? result : status;
}

// Runs `job` on a thread with a stack of `bytes`, or on this thread when no
// such thread can be made; the interpreter reads the size of whichever
// stack it gets.
template <typename Job>
int OnLargeStack(std::size_t bytes, Job job) {
  struct Task {
    Job& job;
    int status;
  } task{job, 1};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
              pthread_create(&thread, &attributes, [](void* raw) -> void* {
                Task& running = *static_cast<Task*>(raw);
                running.status = running.job();
                return nullptr;
              }, &task) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) return job();
  pthread_join(thread, nullptr);
  return task.status;
}

}  // namespace

int RunProgram(const std::string& file, const HostProfile& profile, std::vector<std::string> plugins,
               const RunLimits& limits) {
  CatchInterrupt();
  return OnLargeStack(limits.stackMegabytes << 20, [&]() -> int {
    try {
      return Run(file, profile, plugins, limits);
    } catch (const std::exception& e) {
      std::cerr << "oskhost run: " << basic::Printable(e.what()) << "\n";
      return 1;
    }
  });
}

}  // namespace oskhost::tool
