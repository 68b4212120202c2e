// Registered records as Markdown tables (oskhost --reference) and the reader
// that the documentation check uses on those tables and on the pages.
#include "oskhost/Reference.h"

#include <cstdlib>
#include <sstream>

#include "oskhost/Host.h"

namespace oskhost {

namespace {

// The comment line that PrintTable writes before each table and ParseReferenceTables looks for.
// The text between it and kMarkerEnd is the owner, then the plug-in in parentheses.
const char kMarker[] = "<!-- declarations: ";
const char kMarkerEnd[] = " -->";

// Cuts leading blanks and tabs, and trailing blanks, tabs and a carriage return, so lines ending
// in "\r\n" read like lines ending in "\n". An all-blank text gives an empty string.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The cells of a table line "| a | b |"; empty when the line is no table row.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  const std::string row = Trim(line);
  // After trimming, both ends must be bars. Otherwise the empty result tells the parser that the
  // line ends the table.
  if (row.size() < 2 || row.front() != '|' || row.back() != '|') return cells;
  std::size_t start = 1;
  // Each cell is the text between two bars, so "| a | b |" gives "a" and "b". Nothing after the
  // last bar is kept.
  for (std::size_t bar = row.find('|', start); bar != std::string::npos; bar = row.find('|', start)) {
    cells.push_back(Trim(row.substr(start, bar - start)));
    start = bar + 1;
  }
  return cells;
}

// A cell without the backticks around code.
std::string Unquote(const std::string& cell) {
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') return cell.substr(1, cell.size() - 2);
  return cell;
}

// Only flags exactly equal to kRowFlagsHostIteration mark a for-each row. Any other row with a
// setter is assignable.
std::string MethodKind(const MethodInfo& method) {
  if (method.flags == records::kRowFlagsHostIteration) return "for-each";
  return method.setter != nullptr ? "assignable" : "method";
}

void PrintTable(std::ostream& out, const ReferenceTable& table) {
  // The owner reads "class X" or "interface X", and the shown name is everything after the first
  // blank.
  const bool isClass = table.owner.rfind("class ", 0) == 0;
  const std::string name = table.owner.substr(table.owner.find(' ') + 1);
  out << "\n## " << (isClass ? "Class" : "Interface") << " `" << name << "` (" << table.plugin << ")\n\n";
  out << kMarker << table.owner << " (" << table.plugin << ")" << kMarkerEnd << "\n";
  out << "| Row | Kind | Declaration |\n|---:|---|---|\n";
  // Only method-like entries are numbered, from 1, so the numbers follow the method table order.
  // Properties, constants and implements lines get an empty Row cell.
  int row = 0;
  for (const ReferenceEntry& entry : table.entries) {
    const bool isRow = entry.kind == "method" || entry.kind == "assignable" || entry.kind == "for-each";
    out << "| " << (isRow ? std::to_string(++row) : std::string()) << " | " << entry.kind << " | `"
        << entry.declaration << "` |\n";
  }
}

}  // namespace

// Interfaces come first, then classes, each in the order the host lists them, and host-side
// classes are left out. The From field stays empty here.
std::vector<ReferenceTable> ReferenceTables(const Host& host) {
  std::vector<ReferenceTable> tables;
  for (const InterfaceInfo* interface : host.interfaces()) {
    ReferenceTable table{"interface " + interface->name, interface->plugin, {}};
    for (const MethodInfo& method : interface->methods) table.entries.push_back({"method", method.decl.text, ""});
    tables.push_back(std::move(table));
  }
  for (const ClassInfo* cls : host.classes()) {
    if (cls->hostSide) continue;
    ReferenceTable table{"class " + cls->name, cls->plugin, {}};
    // Within a class, methods come first, then properties, constants and implemented interfaces.
    for (const MethodInfo& method : cls->methods) table.entries.push_back({MethodKind(method), method.decl.text, ""});
    for (const PropertyInfo& property : cls->properties) {
      table.entries.push_back({property.setter != nullptr ? "assignable property" : "property",
                               property.name + " as " + property.type, ""});
    }
    for (const std::string& constant : cls->constants) table.entries.push_back({"constant", constant, ""});
    for (const std::string& interface : cls->interfaces) table.entries.push_back({"implements", interface, ""});
    tables.push_back(std::move(table));
  }
  return tables;
}

std::string ReferenceMarkdown(const Host& host) {
  std::ostringstream out;
  out << "# Registered records\n\nHost version: ";
  if (host.profile().version) {
    out << host.profile().VersionLabel();
  } else {
    out << "none (the host has no REALGetRBVersion entry; the plug-ins read 0.0)";
  }
  out << ". Plug-ins: ";
  const std::vector<std::string> plugins = host.loadedPlugins();
  for (std::size_t i = 0; i < plugins.size(); ++i) out << (i ? ", " : "") << "`" << plugins[i] << "`";
  out << ".\n";
  for (const ReferenceTable& table : ReferenceTables(host)) PrintTable(out, table);
  return out.str();
}

// Reads each table that follows a declarations marker and skips all other text. On the first fault
// it returns the tables read so far, and error, when given, receives "line N: reason" with N
// counted from 1.
std::vector<ReferenceTable> ParseReferenceTables(const std::string& markdown, std::string* error) {
  std::vector<ReferenceTable> tables;
  std::istringstream in(markdown);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + reason;
    return tables;
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string text = Trim(line);
    if (text.rfind(kMarker, 0) != 0) continue;
    const std::size_t end = text.rfind(kMarkerEnd);
    // The terminator must lie after the marker text, which also keeps the substr length below from
    // wrapping.
    if (end == std::string::npos || end < sizeof kMarker - 1) return fail("unterminated declarations marker");
    // "class AVLTree (oskavltree)"
    const std::string what = text.substr(sizeof kMarker - 1, end - (sizeof kMarker - 1));
    // The last " (" splits owner from plug-in. For "class AVLTree (oskavltree)", open is 13, the
    // owner is "class AVLTree" and the plug-in is the 10 characters from index 15, "oskavltree".
    const std::size_t open = what.rfind(" (");
    if (open == std::string::npos || what.back() != ')') return fail("marker without (plug-in): " + what);
    ReferenceTable table{what.substr(0, open), what.substr(open + 2, what.size() - open - 3), {}};
    if (table.owner.rfind("class ", 0) != 0 && table.owner.rfind("interface ", 0) != 0) {
      return fail("marker names neither a class nor an interface: " + what);
    }
    // Header, separator, rows.
    std::vector<std::string> header;
    // Blank lines between marker and table are skipped, and the first other line must be a table
    // row, which becomes the header. If input ends first, the header stays empty and the column
    // check below fails.
    while (header.empty() && std::getline(in, line)) {
      ++number;
      if (Trim(line).empty()) continue;
      header = Cells(line);
      if (header.empty()) return fail("declarations marker not followed by a table");
    }
    // Columns are found by their header name, so their order is free. From is optional, and its
    // field reads as empty when the column is absent.
    int kindColumn = -1, declarationColumn = -1, fromColumn = -1;
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == "Kind") kindColumn = static_cast<int>(i);
      if (header[i] == "Declaration") declarationColumn = static_cast<int>(i);
      if (header[i] == "From") fromColumn = static_cast<int>(i);
    }
    if (kindColumn < 0 || declarationColumn < 0) return fail("table without Kind and Declaration columns");
    // This line is the separator row; it is consumed without checking its cells.
    if (!std::getline(in, line)) return fail("table without rows");
    ++number;
    while (std::getline(in, line)) {
      ++number;
      const std::vector<std::string> cells = Cells(line);
      // The first line that is not a table row, or the end of input, ends this table.
      if (cells.empty()) break;
      if (cells.size() != header.size()) return fail("row with " + std::to_string(cells.size()) + " cells");
      ReferenceEntry entry{cells[static_cast<std::size_t>(kindColumn)],
                           Unquote(cells[static_cast<std::size_t>(declarationColumn)]),
                           fromColumn >= 0 ? cells[static_cast<std::size_t>(fromColumn)] : ""};
      table.entries.push_back(std::move(entry));
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// Tells whether an entry marked with a From value exists on a host of `version`. "all" always
// does, and a missing version reads as 0.0. For From "5.5", version 5.4 gives false and 5.5 gives
// true. Text that strtod cannot read gives threshold 0.
bool ExistsFrom(const std::string& from, std::optional<double> version) {
  if (from == "all") return true;
  const double threshold = std::strtod(from.c_str(), nullptr);
  const double v = version.value_or(0.0);
  return v >= threshold || v == 100.0;
}

}  // namespace oskhost
