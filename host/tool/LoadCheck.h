// Loading plug-ins in a child process first, so that one that crashes while
// loading or registering is named, with its signal, instead of taking the
// oskhost command down with it.
#ifndef OSKHOST_TOOL_LOADCHECK_H
#define OSKHOST_TOOL_LOADCHECK_H

#include <string>
#include <vector>

#include "oskhost/Host.h"

namespace oskhost::tool {

struct LoadCrash {
  std::string path;
  std::string how;  // "signal 11 (SIGSEGV: Segmentation fault)", "exit status 3"
};

// Loads `paths` in order into a host of `profile` in a forked child. Each
// plug-in that kills the child is removed from `paths` and reported, and the
// rest are tried again. Call it before any Host exists in this process.
std::vector<LoadCrash> FindLoadCrashes(const HostProfile& profile, std::vector<std::string>& paths);

// FindLoadCrashes, with one line on standard error per plug-in left out,
// headed by `command` ("oskhost", "oskhost run"). True when none crashed.
bool LeaveOutLoadCrashes(const HostProfile& profile, std::vector<std::string>& paths, const std::string& command);

}  // namespace oskhost::tool

#endif  // OSKHOST_TOOL_LOADCHECK_H
