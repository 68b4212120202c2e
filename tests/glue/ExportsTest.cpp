// Every plug-in exports REALPluginMain and PluginEntry and nothing else.
#include <dirent.h>

#include <cstdio>
#include <set>

#include "PluginTest.h"

namespace osktest {
namespace {

// Only names longer than three characters and ending in ".so" are kept; a folder that cannot be
// opened yields an empty list.
std::vector<std::string> Libraries(const std::string& folder) {
  std::vector<std::string> paths;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* item = readdir(dir)) {
      std::string name = item->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) paths.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  return paths;
}

// Defined symbols of the dynamic symbol table, as nm reads them.
std::set<std::string> ExportedSymbols(const std::string& path) {
  std::set<std::string> symbols;
  // The path is single-quoted for the shell, and nm's error output is discarded.
  const std::string command = "nm -D --defined-only --format=posix '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails the empty set is returned, and the later comparison fails for that path.
  if (pipe == nullptr) return symbols;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    // Each posix-format line starts with the symbol name followed by a space, so the text before
    // the first space is kept.
    symbols.insert(text.substr(0, text.find(' ')));
  }
  pclose(pipe);
  return symbols;
}

TEST(Exports, EveryPluginExportsOnlyItsTwoEntries) {
  std::vector<std::string> paths = Libraries(OSK_PLUGIN_DIR);
  const std::vector<std::string> probes = Libraries(OSK_TEST_PLUGIN_DIR);
  paths.insert(paths.end(), probes.begin(), probes.end());
  // Without this guard, finding no libraries would let the loop pass vacuously.
  ASSERT_FALSE(paths.empty());
  bool sawInterfaces = false;
  for (const std::string& path : paths) {
    sawInterfaces = sawInterfaces || path.find("/oskinterfaces.so") != std::string::npos;
    EXPECT_EQ(ExportedSymbols(path), (std::set<std::string>{"PluginEntry", "REALPluginMain"})) << path;
  }
  // This fails the test if oskinterfaces.so was not among the scanned libraries.
  EXPECT_TRUE(sawInterfaces);
}

}  // namespace
}  // namespace osktest
