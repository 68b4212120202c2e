// The registered records as Markdown tables, and the reader of such tables.
//
// `oskhost --reference` prints one table per registered interface and class;
// the pages in docs/ carry a table of the same shape for each class and
// interface they describe, with a "From" column that says from which host
// version each declaration exists. A table starts after a marker line
//   <!-- declarations: class AVLTree (oskavltree) -->
// and has the columns "Declaration" and "Kind" (and "Row" or "From").
#ifndef OSKHOST_REFERENCE_H
#define OSKHOST_REFERENCE_H

#include <optional>
#include <string>
#include <vector>

namespace oskhost {

class Host;

// One declaration of a class or interface. Kinds: "method", "assignable"
// (a method that can also be assigned to), "for-each" (a host iteration row),
// "property", "constant" and "implements" (a name of the interface list).
struct ReferenceEntry {
  std::string kind;
  std::string declaration;
  std::string from;  // "all", "5.5", "2010.04", "2019.02"; empty in printed records
};

struct ReferenceTable {
  std::string owner;   // "class AVLTree" or "interface IArray"
  std::string plugin;  // deliverable that registers it
  std::vector<ReferenceEntry> entries;  // methods in row order, then properties, constants, interfaces
};

// The records a host holds, in registration order (interfaces first).
std::vector<ReferenceTable> ReferenceTables(const Host& host);

// The same as Markdown, with a heading that names the host version.
std::string ReferenceMarkdown(const Host& host);

// Every declaration table of a Markdown text. On a malformed table returns
// what was read so far and sets `error` (when given) to the line and reason.
std::vector<ReferenceTable> ParseReferenceTables(const std::string& markdown, std::string* error = nullptr);

// Whether a declaration marked `from` exists on a host of `version`
// (nullopt: the host has no version entry, which plug-ins read as 0.0).
bool ExistsFrom(const std::string& from, std::optional<double> version);

}  // namespace oskhost

#endif  // OSKHOST_REFERENCE_H
