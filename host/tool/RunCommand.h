// `oskhost run FILE`: runs a program of the host language against the
// plug-ins, then reports what the reference ledger saw.
#ifndef OSKHOST_TOOL_RUNCOMMAND_H
#define OSKHOST_TOOL_RUNCOMMAND_H

#include <string>
#include <vector>

#include "oskhost/Host.h"

namespace oskhost::tool {

// `plugins` are the libraries to load, in order. Returns the exit status:
// 0 when the program ran to its end and the ledger is clean, 1 otherwise.
int RunProgram(const std::string& file, const HostProfile& profile, std::vector<std::string> plugins);

}  // namespace oskhost::tool

#endif  // OSKHOST_TOOL_RUNCOMMAND_H
