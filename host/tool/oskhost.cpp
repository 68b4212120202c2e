// oskhost: loads plug-ins into the stand-in host, prints what they register
// and, with --sessions, drives each class through a short session.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "oskhost/Host.h"
#include "oskhost/Reference.h"
#include "oskhost/Session.h"

namespace oskhost {
std::vector<Session>& Sessions() {
  static std::vector<Session> sessions;
  return sessions;
}
}  // namespace oskhost

namespace {

void Usage(std::ostream& out) {
  out << "usage: oskhost [options] [PLUGIN.so ...]\n"
         "\n"
         "Loads plug-ins into the stand-in host and prints every interface and class\n"
         "they register: rows, flags, properties, constants and interface lists, and\n"
         "every registration error. Without PLUGIN arguments it loads every plug-in\n"
         "of the plug-in folder, oskinterfaces first.\n"
         "\n"
         "options:\n"
         "  --version V     the host answers REALGetRBVersion with V (default 2019.02)\n"
         "  --no-version    the host has no REALGetRBVersion entry\n"
         "  --plugins DIR   the plug-in folder (default: " << oskhost::Host::PluginFolder() << ")\n"
         "  --sessions      run the short session of every class whose plug-in is loaded\n"
         "  --session NAME  run one session (may be repeated)\n"
         "  --list-sessions list the sessions this command knows\n"
         "  --reference     print the registered records as Markdown tables instead\n"
         "  --help          show this text\n"
         "\n"
         "Exit status: 0 when everything registered cleanly and every session passed\n"
         "with a clean reference ledger, 1 otherwise, 2 for a usage error.\n";
}

}  // namespace

int main(int argc, char** argv) {
  oskhost::HostProfile profile;
  std::string folder = oskhost::Host::PluginFolder();
  std::vector<std::string> plugins;
  std::vector<std::string> chosen;
  bool allSessions = false;
  bool reference = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "oskhost: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      Usage(std::cout);
      return 0;
    } else if (arg == "--version") {
      const std::string text = value();
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0') {
        std::cerr << "oskhost: --version needs a number, not '" << text << "'\n";
        return 2;
      }
      profile.version = v;
    } else if (arg == "--no-version") {
      profile.version = std::nullopt;
    } else if (arg == "--plugins") {
      folder = value();
    } else if (arg == "--reference") {
      reference = true;
    } else if (arg == "--sessions") {
      allSessions = true;
    } else if (arg == "--session") {
      chosen.push_back(value());
    } else if (arg == "--list-sessions") {
      for (const oskhost::Session& session : oskhost::Sessions()) {
        std::cout << session.name << " (" << session.deliverable << ")\n";
      }
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "oskhost: unknown option " << arg << "\n";
      Usage(std::cerr);
      return 2;
    } else {
      plugins.push_back(arg);
    }
  }
  for (const std::string& name : chosen) {
    const auto& all = oskhost::Sessions();
    if (std::none_of(all.begin(), all.end(), [&](const oskhost::Session& s) { return name == s.name; })) {
      std::cerr << "oskhost: no session named " << name << " (see --list-sessions)\n";
      return 2;
    }
  }

  int status = 0;
  try {
    oskhost::Host host(profile);
    if (plugins.empty()) {
      host.LoadFolder(folder);
    } else {
      for (const std::string& path : plugins) host.Load(path);
      host.CheckReferences();
    }
    if (reference) {
      std::cout << oskhost::ReferenceMarkdown(host);
      return host.errors().empty() ? 0 : 1;
    }
    std::cout << host.Describe();
    if (!host.errors().empty()) status = 1;

    std::vector<std::string> loaded = host.loadedPlugins();
    for (const oskhost::Session& session : oskhost::Sessions()) {
      const bool wanted = std::find(chosen.begin(), chosen.end(), session.name) != chosen.end();
      if (!wanted && !allSessions) continue;
      if (std::find(loaded.begin(), loaded.end(), session.deliverable) == loaded.end()) {
        std::cout << "\nsession " << session.name << ": skipped, " << session.deliverable << " is not loaded\n";
        if (wanted) status = 1;
        continue;
      }
      std::cout << "\nsession " << session.name << ":\n";
      int result = 0;
      try {
        result = session.run(host, std::cout);
      } catch (const std::exception& e) {
        std::cout << "  failed: " << e.what() << "\n";
        result = 1;
      }
      std::vector<std::string> problems = host.LedgerProblems();
      for (const std::string& problem : problems) std::cout << "  ledger: " << problem << "\n";
      std::cout << "session " << session.name << ": " << (result == 0 && problems.empty() ? "ok" : "FAILED")
                << "\n";
      if (result != 0 || !problems.empty()) status = 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "oskhost: " << e.what() << "\n";
    return 1;
  }
  return status;
}
