#include "RunCommand.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../basic/Interpreter.h"
#include "../basic/Parser.h"
#include "LoadCheck.h"

namespace oskhost::tool {

int RunProgram(const std::string& file, const HostProfile& profile, std::vector<std::string> plugins) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "oskhost run: " << file << ": cannot open: " << std::strerror(errno) << "\n";
    return 1;
  }
  std::ostringstream source;
  source << in.rdbuf();

  basic::Program program;
  try {
    program = basic::Parse(source.str(), file);
  } catch (const basic::SyntaxError& e) {
    std::cerr << file << ":" << e.at.line << ":" << e.at.column << ": syntax error: " << e.what() << "\n";
    return 1;
  }

  int status = LeaveOutLoadCrashes(profile, plugins, "oskhost run") ? 0 : 1;
  Host host(profile);
  for (const std::string& path : plugins) host.Load(path);
  host.CheckReferences();
  if (!host.errors().empty()) {
    std::cerr << "oskhost run: the plug-ins did not load cleanly, so " << file << " was not run:\n";
    for (const std::string& error : host.errors()) std::cerr << "  " << error << "\n";
    return 1;
  }

  {
    basic::Interpreter interpreter(host, program, std::cout);
    try {
      interpreter.Run();
    } catch (const basic::RunError& e) {
      std::cout.flush();
      std::cerr << file << ":" << e.line << ": run-time error: " << e.what() << "\n";
      status = 1;
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << file << ": run-time error: " << e.what() << "\n";
      status = 1;
    }
    std::cout.flush();
    // What the plug-ins still hold once the program has let go of everything.
    interpreter.Release();
    const std::vector<std::string> problems = host.LedgerProblems();
    if (!problems.empty()) {
      std::cerr << file << ": the reference ledger after the run:\n";
      for (const std::string& problem : problems) std::cerr << "  " << problem << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace oskhost::tool
