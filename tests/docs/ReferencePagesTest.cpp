// The declarations on the reference pages in docs/ are what the plug-ins
// register, under every host version that changes what they register. The
// pages' prose is written by hand; only their declaration tables, and the
// index of members with its links, are checked here, against the records
// that `oskhost --reference` prints.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

// A member's name: the declaration up to its parameters, its type or its value.
std::string MemberName(const std::string& declaration) {
  std::string::size_type end = declaration.size();
  for (const char* stop : {"(", " as ", " ="}) end = std::min(end, declaration.find(stop));
  return declaration.substr(0, end);
}

// Index.md lists every registered method, property and constant, each
// class's or interface's once per name, and nothing else; every link leads
// to an anchor on the page that holds the owner's declarations table.
class ReferenceIndex : public PluginTest {};

TEST_F(ReferenceIndex, ListsEveryRegisteredMemberWithALink) {
  Host& h = Start(HostProfile::Version(kEverything), {});
  ASSERT_TRUE(h.LoadFolder(Host::PluginFolder()));
  const std::vector<std::string> loaded = h.loadedPlugins();
  const std::map<std::string, PageTable> pages = PageTables();

  // "Name kind Owner" lines, from the records and from the index.
  std::set<std::string> registered;
  for (const ReferenceTable& record : oskhost::ReferenceTables(h)) {
    const std::string owner = record.owner.substr(record.owner.find(' ') + 1);
    std::set<std::string> names;
    for (const ReferenceEntry& entry : record.entries) {
      const std::string name = MemberName(entry.declaration);
      if (entry.kind == "implements" || !names.insert(name).second) continue;
      registered.insert(name + " " + entry.kind + " " + owner);
    }
  }

  const std::string index = ReadFile(std::string(kDocsDir) + "/Index.md");
  ASSERT_FALSE(index.empty());
  const std::regex row(R"(\| `(\w+)` \| ([a-z-]+) \| \[(\w+)(?: \(interface\))?\]\((\w+\.md)#([a-z0-9_-]+)\) \|)");
  std::set<std::string> listed;
  std::vector<std::string> order;
  std::istringstream lines(index);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.rfind("| `", 0) != 0) continue;
    if (!std::regex_match(line, m, row)) {
      ADD_FAILURE() << "Index.md: malformed row: " << line;
      continue;
    }
    const std::string name = m[1], kind = m[2], owner = m[3], page = m[4], anchor = m[5];
    order.push_back(name);
    auto table = std::find_if(pages.begin(), pages.end(),
                              [&](const auto& item) { return item.first.substr(item.first.find(' ') + 1) == owner; });
    if (table == pages.end()) {
      ADD_FAILURE() << "Index.md: " << owner << " has no declarations table in docs/";
      continue;
    }
    // Owners of plug-ins this target does not build are listed but not registered.
    if (std::find(loaded.begin(), loaded.end(), table->second.table.plugin) == loaded.end()) continue;
    EXPECT_TRUE(listed.insert(name + " " + kind + " " + owner).second) << "Index.md lists twice: " << line;
    const std::string target = std::string(kDocsDir) + "/" + page;
    EXPECT_EQ(target, table->second.page) << "Index.md: " << owner << " is described on another page";
    EXPECT_NE(ReadFile(target).find("<a id=\"" + anchor + "\"></a>"), std::string::npos)
        << "Index.md: " << page << " has no anchor " << anchor;
  }
  for (const std::string& member : registered) {
    EXPECT_TRUE(listed.count(member)) << "Index.md lacks: " << member;
  }
  for (const std::string& member : listed) {
    EXPECT_TRUE(registered.count(member)) << "Index.md lists what is not registered: " << member;
  }
  // A to Z, whatever the letter case.
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                             [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); }));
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
