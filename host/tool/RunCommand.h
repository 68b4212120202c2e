// `oskhost run FILE`: runs a program of the host language against the
// plug-ins, then reports what the reference ledger saw.
#ifndef OSKHOST_TOOL_RUNCOMMAND_H
#define OSKHOST_TOOL_RUNCOMMAND_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "oskhost/Host.h"

namespace oskhost::tool {

#if defined(__SANITIZE_ADDRESS__)
#define OSK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSK_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef OSK_ADDRESS_SANITIZER
#define OSK_ADDRESS_SANITIZER 0
#endif

// The stack the program runs on by default, in MB, and so how deep its
// calls may nest; and the least and most a program may be given. The
// address sanitizer cleans up the stack after an error only within 64 MB of
// its top, so a sanitizer build keeps the whole stack below that.
constexpr std::size_t kRunStackMegabytes = OSK_ADDRESS_SANITIZER ? 56 : sizeof(void*) == 8 ? 256 : 128;
constexpr std::size_t kLeastStackMegabytes = 8;
constexpr std::size_t kMostStackMegabytes = OSK_ADDRESS_SANITIZER ? 60 : sizeof(void*) == 8 ? 65536 : 1024;

struct RunLimits {
  uint64_t maxSteps = 0;      // 0: no limit
  std::size_t maxDepth = 0;   // 0: as deep as the stack allows
  std::size_t stackMegabytes = kRunStackMegabytes;
};

// `plugins` are the libraries to load, in order. Returns the exit status:
// 0 when the program ran to its end and the ledger is clean, 130 when it was
// interrupted (Ctrl-C), 1 otherwise.
int RunProgram(const std::string& file, const HostProfile& profile, std::vector<std::string> plugins,
               const RunLimits& limits = RunLimits());

}  // namespace oskhost::tool

#endif  // OSKHOST_TOOL_RUNCOMMAND_H
