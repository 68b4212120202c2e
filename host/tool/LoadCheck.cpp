#include "LoadCheck.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace oskhost::tool {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// Private copies of a child that died halfway through dlopen stay in its
// TMPDIR; that folder is ours and goes with everything in it.
void RemoveTree(const std::string& folder) { nftw(folder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    std::string text = "signal " + std::to_string(signal) + " (";
    if (const char* abbrev = sigabbrev_np(signal)) text += std::string("SIG") + abbrev + ": ";
    const char* description = strsignal(signal);
    return text + (description != nullptr ? description : "unknown") + ")";
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

// The index of each plug-in goes down the pipe before it is loaded; a last
// index past the list means every load finished.
[[noreturn]] void LoadInChild(const HostProfile& profile, const std::vector<std::string>& paths, int out,
                              const std::string& scratch) {
  setenv("TMPDIR", scratch.c_str(), 1);
  Host host(profile);
  for (uint32_t i = 0; i <= paths.size(); ++i) {
    if (write(out, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(111);
    if (i < paths.size()) host.Load(paths[i]);
  }
  // No unloading: the parent loads them again and only asked about loading.
  _exit(0);
}

}  // namespace

std::vector<LoadCrash> FindLoadCrashes(const HostProfile& profile, std::vector<std::string>& paths) {
  std::vector<LoadCrash> crashes;
  while (!paths.empty()) {
    const char* root = std::getenv("TMPDIR");
    std::string scratch = std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/oskhost.XXXXXX";
    int pipeEnds[2];
    if (mkdtemp(scratch.data()) == nullptr) return crashes;  // the real load reports the folder
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      rmdir(scratch.c_str());
      return crashes;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      LoadInChild(profile, paths, pipeEnds[1], scratch);
    }
    close(pipeEnds[1]);
    int64_t last = -1;
    uint32_t index = 0;
    ssize_t got;
    while ((got = read(pipeEnds[0], &index, sizeof index)) == static_cast<ssize_t>(sizeof index) ||
           (got < 0 && errno == EINTR)) {
      if (got > 0) last = index;
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) {
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    RemoveTree(scratch);
    // A check that cannot run, or that ran to the end, leaves the loading
    // to the real host.
    if (child < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) break;
    if (last < 0 || static_cast<std::size_t>(last) >= paths.size()) break;
    crashes.push_back({paths[static_cast<std::size_t>(last)], DescribeStatus(status)});
    paths.erase(paths.begin() + last);
  }
  return crashes;
}

bool LeaveOutLoadCrashes(const HostProfile& profile, std::vector<std::string>& paths, const std::string& command) {
  const std::vector<LoadCrash> crashes = FindLoadCrashes(profile, paths);
  for (const LoadCrash& crash : crashes) {
    std::cerr << command << ": " << crash.path << ": crashed while loading or registering: " << crash.how
              << "; left out\n";
  }
  return crashes.empty();
}

}  // namespace oskhost::tool
