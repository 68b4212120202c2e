// oskhost: loads plug-ins into the stand-in host, prints what they register
// and, with --sessions, drives each class through a short session.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "LoadCheck.h"
#include "RunCommand.h"
#include "oskhost/Host.h"
#include "oskhost/Reference.h"
#include "oskhost/Session.h"

namespace oskhost {
// A function-local static is built on its first call, so the list exists whenever it is first
// reached, even from static initialization in another file.
std::vector<Session>& Sessions() {
  static std::vector<Session> sessions;
  return sessions;
}
}  // namespace oskhost

namespace {

// The stack sizes and the plug-in folder are filled in when the text is printed, so the help shows
// this build's limits and the folder that OSK_PLUGIN_DIR or --plugins currently gives.
void Usage(std::ostream& out) {
  out << "usage: oskhost [options] [PLUGIN.so ...]\n"
         "       oskhost [options] run FILE.bas [PLUGIN.so ...]\n"
         "\n"
         "Loads plug-ins into the stand-in host and prints every interface and class\n"
         "they register: rows, flags, properties, constants and interface lists.\n"
         "Without PLUGIN arguments it loads every *.so file of the plug-in folder,\n"
         "oskinterfaces first.\n"
         "\n"
         "With run, it loads the plug-ins and runs FILE, a program in a subset of the\n"
         "host language (docs/examples holds some), against them, then checks that\n"
         "every object and string was released exactly once. Syntax errors give the\n"
         "file, line and column; run-time errors the line. A string literal whose bytes\n"
         "are not UTF-8 gets a warning with its line, and the program still runs.\n"
         "\n"
         "Limits of run. Calls of the program's Subs, Functions and methods nest as\n"
         "deep as its stack allows: the program runs on a stack of its own, "
      << oskhost::tool::kRunStackMegabytes << " MB by\n"
         "default (--stack-size), which holds about 500 nested calls per MB (fewer in\n"
         "a sanitizer build). A program that would fill it stops with \"calls nested\n"
         "too deeply\" instead of crashing. --max-steps stops a program that does not\n"
         "end. Ctrl-C stops a program: it prints \"interrupted\" and exits with status\n"
         "130.\n"
         "\n"
         "options:\n"
         "  --version V, --version=V\n"
         "                  the host version the plug-ins read from REALGetRBVersion\n"
         "                  (default 2019.02); a decimal number such as 2010.04\n"
         "  --no-version    the host has no REALGetRBVersion entry (plug-ins read 0)\n"
         "  --plugins DIR, --plugins=DIR\n"
         "                  the plug-in folder (now: " << oskhost::Host::PluginFolder() << ")\n"
         "  --sessions      run the short session of every class whose plug-in is loaded\n"
         "  --session NAME, --session=NAME\n"
         "                  run one session (may be repeated; any letter case)\n"
         "  --list-sessions list the sessions this command knows\n"
         "  --reference     print the registered records as Markdown tables instead\n"
         "  --max-steps N   run: stop the program after N statements and loop rounds\n"
         "                  (default: no limit), for programs that may not end\n"
         "  --max-depth N   run: stop the program when N calls would be in progress at\n"
         "                  once (default: as many as the stack holds)\n"
         "  --stack-size MB run: the size of the program's stack in MB (default "
      << oskhost::tool::kRunStackMegabytes << ", from\n"
         "                  " << oskhost::tool::kLeastStackMegabytes << " to " << oskhost::tool::kMostStackMegabytes
      << "); memory is taken only as calls reach it\n"
         "  --help          show this text\n"
         "\n"
         "Environment:\n"
         "  OSK_PLUGIN_DIR  the plug-in folder when --plugins is not given (otherwise\n"
         "                  the folder the build put the plug-ins in)\n"
         "  TMPDIR          where the private copy of each plug-in is made while it\n"
         "                  loads (default /tmp); each copy is removed once loaded\n"
         "\n"
         "Host versions. Each plug-in reads the version once, when it loads, and\n"
         "registers what a host of that version understands. The version is a number:\n"
         "2019.019999 is below 2019.02 and gets the older forms.\n"
         "  below 5.5     no interfaces: oskinterfaces registers nothing, and names of\n"
         "                interfaces in other plug-ins' declarations are only noted\n"
         "  from 5.5      the eight interfaces (IArray with 8 rows, IArrayReader with 2)\n"
         "  from 2010.04  the host's own Len, InStr, Mid and StrComp are used, and the\n"
         "                operator rows appear: Operator_Subscript and Operator_Redim in\n"
         "                IArray, IArrayReader and BitArray, Operator_Subscript in\n"
         "                StringTokenizerArray and ObjectSet\n"
         "  from 2019.02  the host's For Each loop: ObjectSet, ObjectQueue, ObjectStack\n"
         "                and the three tokenizers add the rows Iterator, MoveNext and\n"
         "                Value and list Iterable,Iterator among their interfaces\n"
         "  exactly 100   every feature, as from 2019.02 (any other number below 2010.04,\n"
         "                100.5 for one, is an old host)\n"
         "\n"
         "Interfaces. oskinterfaces registers IArray, IArrayReader, IIterator,\n"
         "IStringIterator, IComparer, IVariantComparer, IVariantAddable and\n"
         "IObjectAddable. Every other plug-in but oskbitvector names them in its\n"
         "declarations, so when you name plug-ins on the command line, name\n"
         "oskinterfaces.so with them (first): otherwise those names are unknown and\n"
         "reported as errors.\n"
         "\n"
         "Output. Flags are printed as a number with their meaning in words, for\n"
         "example 0x84 (ordinary row, implements the host's Iterable/Iterator).\n"
         "Notes are not faults: they say what this host version leaves to the host\n"
         "itself, such as interface names on a host too old to know interfaces.\n"
         "Errors are faults: a file that cannot be loaded, a plug-in that crashes while\n"
         "loading, a record that a real host would reject or misread, an interface\n"
         "that nobody registered. Errors go to standard error.\n"
         "\n"
         "Exit status: 0 when everything loaded and registered cleanly and every\n"
         "session passed with a clean reference ledger; 1 for any error, an empty\n"
         "plug-in folder or a failed session; 2 for a usage error; 130 when run was\n"
         "interrupted.\n";
}


// A host version as the user may write it: digits, optionally a point and
// more digits, and finite as a double. No sign, exponent, hex, nan or inf.
bool ParseVersion(const std::string& text, double& version) {
  // At most one point is allowed, in any position: "2019." and ".5" pass, while "." alone fails
  // because it has no digits.
  std::size_t digits = 0, point = 0;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '.' && point == 0) {
      ++point;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // Only digits and one point are left, so strtod reads the whole text; a run of several hundred
  // digits overflows to infinity, and isfinite rejects it.
  version = std::strtod(text.c_str(), nullptr);
  return std::isfinite(version);
}

// Status 2 is the usage-error status that the help text promises.
[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "oskhost: " << message << "\n(oskhost --help explains every option)\n";
  std::exit(2);
}

// What the command line asks for.
struct Options {
  oskhost::HostProfile profile;
  // Starts from the folder the host reports now, so a later --plugins overrides it.
  std::string folder = oskhost::Host::PluginFolder();
  // Also holds "run" and its program file until CheckOptions takes them off.
  std::vector<std::string> plugins;  // positional arguments, then the libraries to load
  std::vector<std::string> chosen;   // --session names
  bool allSessions = false;
  bool reference = false;
  // Empty unless `run` was given; main uses it to choose between running and describing.
  std::string program;               // the file of `run`
  oskhost::tool::RunLimits limits;
};

// A count for --max-steps and --max-depth: digits only, at least 1.
uint64_t ParseCount(const std::string& option, const std::string& text) {
  // The overflow builtins catch any value past the uint64_t range: "18446744073709551616" fails on
  // the final add, because 1844674407370955161 times 10 still fits but adding 6 does not.
  uint64_t count = 0;
  bool fits = !text.empty();
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || __builtin_mul_overflow(count, 10u, &count) ||
        __builtin_add_overflow(count, static_cast<uint64_t>(c - '0'), &count)) {
      fits = false;
      break;
    }
  }
  // Zero is refused even though RunLimits reads 0 as "no limit", so "0" and "000" are usage
  // errors; empty text fails through fits.
  if (!fits || count == 0) UsageError(option + " needs a whole number of at least 1, not '" + text + "'");
  return count;
}

// The commands, for a word that is none of them.
[[noreturn]] void UnknownCommand(const std::string& word) {
  // This exits with status 2, like UsageError, but lists the two command forms instead of one
  // message.
  std::cerr << "oskhost: unknown command or plug-in file: " << word << "\n"
            << "commands:\n"
            << "  oskhost [options] [PLUGIN.so ...]               load plug-ins, print what they register\n"
            << "  oskhost [options] run FILE.bas [PLUGIN.so ...]  run a program against the plug-ins\n"
            << "(oskhost --help explains every option)\n";
  std::exit(2);
}

// A word that names no command and no file: neither a path nor a library
// name, so most likely a mistyped command.
bool IsStrayWord(const std::string& arg) {
  struct stat info;
  // Any existing path, even one without a slash or ".so", is passed on as a plug-in.
  if (stat(arg.c_str(), &info) == 0) return false;
  // Needing more than three characters means ".so" alone does not count as a library name and is
  // treated as stray.
  const bool library = arg.size() > 3 && arg.compare(arg.size() - 3, 3, ".so") == 0;
  return arg.find('/') == std::string::npos && !library;
}

// Reads the options; --help and --list-sessions answer at once and exit.
Options ParseOptions(int argc, char** argv) {
  Options options;
  // Options and positional words may be mixed in any order; a later option overrides an earlier
  // one, for example --no-version after --version.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // "--name=value" and "--name value" mean the same.
    std::string inlineValue;
    bool hasInlineValue = false;
    // Only words starting with "--" are split, and only at the first '=': "--plugins=a=b" gives
    // the folder "a=b", and "-h=1" stays whole and is rejected as an unknown option.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      inlineValue = arg.substr(arg.find('=') + 1);
      arg.resize(arg.find('='));
      hasInlineValue = true;
    }
    // The value is taken from the next word whatever that word is, so "--plugins --sessions" uses
    // "--sessions" as the folder; advancing i keeps that word from being read again as an option.
    auto value = [&]() -> std::string {
      if (hasInlineValue) return inlineValue;
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    auto noValue = [&]() {
      if (hasInlineValue) UsageError(arg + " takes no value");
    };
    if (arg == "--help" || arg == "-h") {
      noValue();
      Usage(std::cout);
      // Exits before CheckOptions, so nothing given on the command line is checked.
      std::exit(0);
    } else if (arg == "--version") {
      const std::string text = value();
      double version = 0;
      if (!ParseVersion(text, version)) {
        // ParseVersion accepts no sign, so a non-negative value is all that can get through.
        UsageError("--version needs a finite, non-negative decimal number such as 2019.02, not '" + text + "'");
      }
      options.profile.version = version;
      // The user's own spelling is kept next to the parsed number, which may differ from it, as
      // with "2010.040".
      options.profile.versionText = text;
    } else if (arg == "--no-version") {
      noValue();
      // No version at all, not 0: the host then offers no REALGetRBVersion entry.
      options.profile.version = std::nullopt;
      options.profile.versionText.clear();
    } else if (arg == "--plugins") {
      options.folder = value();
    } else if (arg == "--reference") {
      noValue();
      options.reference = true;
    } else if (arg == "--max-steps") {
      options.limits.maxSteps = ParseCount(arg, value());
    } else if (arg == "--max-depth") {
      options.limits.maxDepth = static_cast<std::size_t>(ParseCount(arg, value()));
    } else if (arg == "--stack-size") {
      const std::string text = value();
      const uint64_t megabytes = ParseCount(arg, text);
      if (megabytes < oskhost::tool::kLeastStackMegabytes || megabytes > oskhost::tool::kMostStackMegabytes) {
        UsageError("--stack-size needs a number of MB from " + std::to_string(oskhost::tool::kLeastStackMegabytes) +
                   " to " + std::to_string(oskhost::tool::kMostStackMegabytes) + ", not '" + text + "'");
      }
      // Stored in MB; RunProgram turns it into bytes by shifting left 20 bits.
      options.limits.stackMegabytes = static_cast<std::size_t>(megabytes);
    } else if (arg == "--sessions") {
      noValue();
      options.allSessions = true;
    } else if (arg == "--session") {
      // Only collected here; CheckOptions rejects a name that matches no session.
      options.chosen.push_back(value());
    } else if (arg == "--list-sessions") {
      noValue();
      for (const oskhost::Session& session : oskhost::Sessions()) {
        std::cout << session.name << " (" << session.deliverable << ")\n";
      }
      // The list is printed as soon as the option is reached, so options and words after it are
      // never read or checked.
      std::exit(0);
    } else if (!arg.empty() && arg[0] == '-') {
      UsageError("unknown option " + arg);
    } else {
      options.plugins.push_back(arg);
    }
  }
  return options;
}

// Checks what the options name, takes the program of `run` off the list and
// fills an empty list of plug-ins from the folder. A problem with the folder
// ends the command with exit status 1.
void CheckOptions(Options& options) {
  // Session names are checked first, so a wrong name is reported even for `run`, which refuses
  // sessions anyway.
  for (const std::string& name : options.chosen) {
    const auto& all = oskhost::Sessions();
    if (std::none_of(all.begin(), all.end(), [&](const oskhost::Session& s) { return oskhost::SameName(name, s.name); })) {
      UsageError("no session named " + name + " (see --list-sessions)");
    }
  }
  std::vector<std::string>& plugins = options.plugins;
  // "run" counts as the command only as the first positional word; because ParseOptions collects
  // every positional word, options may still come before or after it.
  if (!plugins.empty() && plugins.front() == "run") {
    if (plugins.size() < 2) UsageError("run needs a program file");
    if (options.allSessions || !options.chosen.empty()) UsageError("run takes no sessions");
    options.program = plugins[1];
    // The plug-ins named after the program file stay in the list, in their order.
    plugins.erase(plugins.begin(), plugins.begin() + 2);
  }
  // Only plug-in words are checked, so a program file that does not exist is left to ReadProgram
  // to report.
  for (const std::string& arg : plugins) {
    if (IsStrayWord(arg)) UnknownCommand(arg);
  }
  // An empty list is filled from the folder for `run` as well as for the plain command.
  if (plugins.empty()) {
    std::string why;
    if (!oskhost::Host::PluginsIn(options.folder, plugins, why)) {
      std::cerr << "oskhost: cannot read the plug-in folder " << options.folder << ": " << why << "\n";
      std::exit(1);
    }
    if (plugins.empty()) {
      std::cerr << "oskhost: the plug-in folder " << options.folder
                << " holds no plug-ins (no *.so files); build them, or give --plugins DIR\n";
      std::exit(1);
    }
  }
}

// Runs the chosen sessions on a host that has loaded the plug-ins; false
// when one failed, was not run or left the ledger unclean.
bool RunSessions(oskhost::Host& host, const Options& options) {
  bool passed = true;
  // Sessions are matched by their deliverable against the names the host reports as loaded.
  const std::vector<std::string> loaded = host.loadedPlugins();
  for (const oskhost::Session& session : oskhost::Sessions()) {
    const bool wanted = std::any_of(options.chosen.begin(), options.chosen.end(),
                                    [&](const std::string& name) { return oskhost::SameName(name, session.name); });
    // Under --sessions alone, a session whose plug-in is missing is skipped without failing; one
    // named with --session fails in that case.
    if (!wanted && !options.allSessions) continue;
    if (std::find(loaded.begin(), loaded.end(), session.deliverable) == loaded.end()) {
      std::cout << "\nsession " << session.name << ": skipped, " << session.deliverable << " is not loaded\n";
      if (wanted) passed = false;
      continue;
    }
    std::cout << "\nsession " << session.name << ":\n";
    int result = 0;
    // A session that throws still has the ledger checked below, so references it left behind are
    // reported along with the exception.
    try {
      result = session.run(host, std::cout);
    } catch (const std::exception& e) {
      std::cout << "  failed: " << e.what() << "\n";
      result = 1;
    }
    // The ledger is read after each session in turn, so a problem shows under the session that
    // left it.
    std::vector<std::string> problems = host.LedgerProblems();
    for (const std::string& problem : problems) std::cout << "  ledger: " << problem << "\n";
    std::cout << "session " << session.name << ": " << (result == 0 && problems.empty() ? "ok" : "FAILED") << "\n";
    if (result != 0 || !problems.empty()) passed = false;
  }
  return passed;
}

// Loads the plug-ins and prints what they register (or the reference
// tables), then runs the chosen sessions. Returns the exit status.
int Describe(Options& options) {
  // This must come before the Host below exists; it removes every plug-in that crashed its child
  // from options.plugins, so only the rest are loaded, and any crash still makes the status 1.
  int status = oskhost::tool::LeaveOutLoadCrashes(options.profile, options.plugins, "oskhost") ? 0 : 1;
  oskhost::Host host(options.profile);
  for (const std::string& path : options.plugins) host.Load(path);
  // Runs once every plug-in has loaded, so names registered by any of them count.
  host.CheckReferences();
  // The Markdown output replaces the description and skips the sessions entirely.
  if (options.reference) {
    std::cout << oskhost::ReferenceMarkdown(host) << std::flush;
    for (const std::string& error : host.errors()) std::cerr << "oskhost: " << error << "\n";
    return host.errors().empty() && status == 0 ? 0 : 1;
  }
  std::cout << host.Describe() << std::flush;
  if (!host.errors().empty()) {
    std::cerr << "\nerrors:\n";
    for (const std::string& error : host.errors()) std::cerr << "  " << error << "\n";
    status = 1;
  }
  // Sessions run even after load errors, and a failed session can only raise the status, never
  // clear it.
  if (!RunSessions(host, options)) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // May exit on its own with 0 for --help or --list-sessions, or with 2 for a usage error.
  Options options = ParseOptions(argc, argv);
  CheckOptions(options);
  if (!options.program.empty()) {
    // RunProgram catches its own exceptions, so the handler below only guards Describe.
    return oskhost::tool::RunProgram(options.program, options.profile, options.plugins, options.limits);
  }
  try {
    return Describe(options);
  } catch (const std::exception& e) {
    // Anything thrown while loading, describing or running sessions ends the command with status 1
    // instead of terminating it.
    std::cerr << "oskhost: " << e.what() << "\n";
    return 1;
  }
}
