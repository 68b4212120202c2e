// Short sessions that the oskhost command runs after loading the plug-ins:
// each drives one class the way a host program would and prints what it saw.
#ifndef OSKHOST_SESSION_H
#define OSKHOST_SESSION_H

#include <ostream>
#include <string>
#include <vector>

#include "oskhost/Host.h"

namespace oskhost {

// Returns 0 when the session went as expected.
using SessionFunction = int (*)(Host& host, std::ostream& out);

struct Session {
  const char* name;
  const char* deliverable;  // the plug-in the session needs
  SessionFunction run;
};

std::vector<Session>& Sessions();

struct SessionRegistrar {
  SessionRegistrar(const char* name, const char* deliverable, SessionFunction run) {
    Sessions().push_back({name, deliverable, run});
  }
};

// Prints what a step of a session saw and, when it differs, what it should
// have seen; true when they agree.
inline bool SessionCheck(std::ostream& out, const std::string& step, const std::string& seen,
                         const std::string& expected) {
  out << "  " << step << ": " << seen;
  if (seen == expected) {
    out << "\n";
    return true;
  }
  out << "  (expected " << expected << ")\n";
  return false;
}

}  // namespace oskhost

// Defines a session: OSKHOST_SESSION(AVLTree, "oskavltree") { ... return 0; }
#define OSKHOST_SESSION(Name, Deliverable)                                                     \
  static int Name##Session(oskhost::Host& host, std::ostream& out);                            \
  static oskhost::SessionRegistrar Name##Registrar(#Name, Deliverable, &Name##Session);        \
  static int Name##Session(oskhost::Host& host, std::ostream& out)

#endif  // OSKHOST_SESSION_H
