// The declarations on the reference pages in docs/ are what the plug-ins
// register, under every host version that changes what they register. The
// pages' prose is written by hand; only their declaration tables are checked
// here, against the records that `oskhost --reference` prints.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "HostVersions.h"
#include "PluginTest.h"
#include "oskhost/Reference.h"

namespace osktest {
namespace {

using oskhost::ReferenceEntry;
using oskhost::ReferenceTable;

const char kDocsDir[] = OSK_DOCS_DIR;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> PagePaths() {
  std::vector<std::string> paths;
  if (DIR* dir = opendir(kDocsDir)) {
    while (dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) paths.push_back(std::string(kDocsDir) + "/" + name);
    }
    closedir(dir);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct PageTable {
  std::string page;
  ReferenceTable table;
};

// Every declaration table of every page, by owner ("class AVLTree").
std::map<std::string, PageTable> PageTables() {
  std::map<std::string, PageTable> tables;
  for (const std::string& path : PagePaths()) {
    std::string error;
    for (ReferenceTable& table : oskhost::ParseReferenceTables(ReadFile(path), &error)) {
      const std::string owner = table.owner;
      EXPECT_TRUE(tables.emplace(owner, PageTable{path, std::move(table)}).second)
          << owner << " has a declarations table on two pages";
    }
    EXPECT_EQ(error, "") << path;
  }
  return tables;
}

// "kind `declaration`" lines, for readable failures.
std::vector<std::string> Lines(const std::vector<ReferenceEntry>& entries) {
  std::vector<std::string> lines;
  for (const ReferenceEntry& entry : entries) lines.push_back(entry.kind + " `" + entry.declaration + "`");
  return lines;
}

TEST(ReferencePages, EveryTableIsWellFormed) {
  const std::map<std::string, PageTable> tables = PageTables();
  EXPECT_FALSE(tables.empty());
  const std::vector<std::string> kinds = {"method", "assignable", "for-each", "property", "constant", "implements"};
  const std::vector<std::string> froms = {"all", "5.5", "2010.04", "2019.02"};
  for (const auto& [owner, page] : tables) {
    for (const ReferenceEntry& entry : page.table.entries) {
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), entry.kind), kinds.end()) << page.page << ": " << entry.kind;
      EXPECT_NE(std::find(froms.begin(), froms.end(), entry.from), froms.end())
          << page.page << ": " << owner << " `" << entry.declaration << "` from '" << entry.from << "'";
    }
  }
}

// Each example program and its expected output appear verbatim on a page,
// so that what readers see is what the example run checks.
TEST(ReferencePages, EveryExampleIsShownOnAPage) {
  std::string pages;
  for (const std::string& path : PagePaths()) pages += ReadFile(path);
  const std::string folder = std::string(kDocsDir) + "/examples";
  std::vector<std::string> programs;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bas") == 0) programs.push_back(name.substr(0, name.size() - 4));
    }
    closedir(dir);
  }
  EXPECT_FALSE(programs.empty());
  for (const std::string& program : programs) {
    for (const char* extension : {".bas", ".out"}) {
      const std::string file = "examples/" + program + extension;
      const std::string text = ReadFile(std::string(kDocsDir) + "/" + file);
      EXPECT_FALSE(text.empty()) << file;
      EXPECT_NE(pages.find("](" + file + ")"), std::string::npos) << file << " is not linked from a page";
      EXPECT_NE(pages.find("```\n" + text + "```\n"), std::string::npos) << file << " differs from its page";
    }
  }
}

class ReferencePagesByVersion : public PluginTest, public ::testing::WithParamInterface<HostVersionCase> {};

TEST_P(ReferencePagesByVersion, DeclarationsMatchTheRegisteredRecords) {
  const HostProfile& profile = GetParam().profile;
  Host& h = Start(profile, {});
  ASSERT_TRUE(h.LoadFolder(Host::PluginFolder()));

  // What `oskhost --reference` prints reads back as the records themselves.
  const std::vector<ReferenceTable> records = oskhost::ReferenceTables(h);
  std::string error;
  const std::vector<ReferenceTable> printed = oskhost::ParseReferenceTables(oskhost::ReferenceMarkdown(h), &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(printed.size(), records.size());

  std::map<std::string, PageTable> pages = PageTables();
  const std::vector<std::string> loaded = h.loadedPlugins();
  for (const ReferenceTable& record : printed) {
    SCOPED_TRACE(record.owner);
    auto page = pages.find(record.owner);
    if (page == pages.end()) {
      ADD_FAILURE() << record.owner << " (" << record.plugin << ") has no declarations table in docs/";
      continue;
    }
    EXPECT_EQ(page->second.table.plugin, record.plugin) << page->second.page;
    std::vector<ReferenceEntry> expected;
    for (const ReferenceEntry& entry : page->second.table.entries) {
      if (oskhost::ExistsFrom(entry.from, profile.version)) expected.push_back(entry);
    }
    EXPECT_EQ(Lines(record.entries), Lines(expected)) << "page " << page->second.page;
    pages.erase(page);
  }
  // A table left over describes something this host does not register: all
  // of its declarations must be marked as later, or its plug-in is not built.
  for (const auto& [owner, page] : pages) {
    if (std::find(loaded.begin(), loaded.end(), page.table.plugin) == loaded.end()) continue;
    for (const ReferenceEntry& entry : page.table.entries) {
      EXPECT_FALSE(oskhost::ExistsFrom(entry.from, profile.version))
          << page.page << ": " << owner << " is not registered, yet `" << entry.declaration << "` is marked from "
          << entry.from;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ReferencePagesByVersion, ::testing::ValuesIn(HostVersionCases()), HostVersionName());

}  // namespace
}  // namespace osktest
