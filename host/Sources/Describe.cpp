// Text report of what the plug-ins registered, as the oskhost command prints it.
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "HostImpl.h"

namespace oskhost {

namespace {

// Prints uppercase hex with a 0x prefix. 16 bytes hold 0x, 8 digits and the terminator.
std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

// Flags with the meaning of each known bit beside the number.
std::string InWords(uint32_t flags, std::initializer_list<std::pair<uint32_t, const char*>> bits) {
  std::string words;
  uint32_t rest = flags;
  for (const auto& bit : bits) {
    if ((flags & bit.first) == 0) continue;
    words += (words.empty() ? "" : ", ") + std::string(bit.second);
    rest &= ~bit.first;
  }
  if (rest != 0) words += (words.empty() ? "" : ", ") + std::string("unknown bits ") + Hex(rest);
  return Hex(flags) + " (" + (words.empty() ? "none" : words) + ")";
}

std::string ClassFlags(uint32_t flags) {
  return InWords(flags, {{0x04, "console-safe"}, {0x100, "web-only"}});
}

std::string RowFlags(uint32_t flags) {
  return InWords(flags, {{0x04, "ordinary row"}, {0x80, "implements the host's Iterable/Iterator"}});
}

}  // namespace

// Reports in a fixed order: host version, plug-ins with their announced SDK version, interfaces in
// interfaceOrder, then classes in classOrder.
std::string Host::Describe() const {
  std::ostringstream out;
  out << "host version: ";
  // A profile without a version means the host offers no REALGetRBVersion.
  if (profile_.version) {
    out << profile_.VersionLabel();
  } else out << "none (no REALGetRBVersion)";
  out << "\n";
  for (const LoadedPlugin& plugin : impl_->plugins) {
    auto announced = announced_.find(plugin.name);
    out << "plug-in " << plugin.name << ": SDK version ";
    // A plug-in that never announced an SDK version is still listed.
    if (announced != announced_.end()) out << announced->second; else out << "not announced";
    out << "\n";
  }
  for (const InterfaceInfo* interface : impl_->interfaceOrder) {
    out << "\ninterface " << interface->name << " (" << interface->plugin << "), " << interface->methods.size()
        << " method(s)\n";
    for (const MethodInfo& method : interface->methods) out << "  " << method.row << ". " << method.decl.text << "\n";
  }
  for (const ClassInfo* cls : impl_->classOrder) {
    // Host-side classes, such as the fixtures, are left out of the report.
    if (cls->hostSide) continue;
    out << "\nclass " << cls->name << " (" << cls->plugin << ")\n";
    out << "  flags " << ClassFlags(cls->flags) << ", instance data " << cls->dataSize << " bytes";
    out << ", class constructor " << (cls->constructor ? "yes" : "no");
    out << ", destructor " << (cls->destructor ? "yes" : "no") << "\n";
    out << "  interfaces: " << (cls->interfaceList.empty() ? "(none)" : cls->interfaceList) << "\n";
    for (const PropertyInfo& property : cls->properties) {
      out << "  property " << property.name << " as " << property.type << ", flags " << RowFlags(property.flags)
          << (property.setter ? "" : ", read-only") << "\n";
    }
    for (const std::string& constant : cls->constants) out << "  constant " << constant << "\n";
    out << "  " << cls->methods.size() << " method(s):\n";
    for (const MethodInfo& method : cls->methods) {
      out << "    " << method.row << ". " << method.decl.text << "  [flags " << RowFlags(method.flags)
          << (method.setter ? ", assignable" : "") << "]\n";
    }
  }
  // Registration errors are not part of this report: see errors().
  if (!notes_.empty()) {
    out << "\nnotes (not faults: what this host version leaves to the host itself, such as\n"
           "interface names on a host too old to know interfaces):\n";
    for (const std::string& note : notes_) out << "  " << note << "\n";
  }
  return out.str();
}

}  // namespace oskhost
