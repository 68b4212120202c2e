// Text report of what the plug-ins registered, as the oskhost command prints it.
#include <cstdio>
#include <sstream>

#include "HostImpl.h"

namespace oskhost {

namespace {

std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

}  // namespace

std::string Host::Describe() const {
  std::ostringstream out;
  out << "host version: ";
  if (profile_.version) out << *profile_.version; else out << "none (no REALGetRBVersion)";
  out << "\n";
  for (const LoadedPlugin& plugin : impl_->plugins) {
    auto announced = announced_.find(plugin.name);
    out << "plug-in " << plugin.name << ": SDK version ";
    if (announced != announced_.end()) out << announced->second; else out << "not announced";
    out << "\n";
  }
  for (const InterfaceInfo* interface : impl_->interfaceOrder) {
    out << "\ninterface " << interface->name << " (" << interface->plugin << "), " << interface->methods.size()
        << " method(s)\n";
    for (const MethodInfo& method : interface->methods) out << "  " << method.row << ". " << method.decl.text << "\n";
  }
  for (const ClassInfo* cls : impl_->classOrder) {
    if (cls->hostSide) continue;
    out << "\nclass " << cls->name << " (" << cls->plugin << ")\n";
    out << "  flags " << Hex(cls->flags) << ", instance data " << cls->dataSize << " bytes";
    out << ", class constructor " << (cls->constructor ? "yes" : "no");
    out << ", destructor " << (cls->destructor ? "yes" : "no") << "\n";
    out << "  interfaces: " << (cls->interfaceList.empty() ? "(none)" : cls->interfaceList) << "\n";
    for (const PropertyInfo& property : cls->properties) {
      out << "  property " << property.name << " as " << property.type << ", flags " << property.flags
          << (property.setter ? "" : ", read-only") << "\n";
    }
    for (const std::string& constant : cls->constants) out << "  constant " << constant << "\n";
    out << "  " << cls->methods.size() << " method(s):\n";
    for (const MethodInfo& method : cls->methods) {
      out << "    " << method.row << ". " << method.decl.text << "  [flags " << method.flags
          << (method.setter ? ", assignable" : "") << "]\n";
    }
  }
  if (!notes_.empty()) {
    out << "\nnotes:\n";
    for (const std::string& note : notes_) out << "  " << note << "\n";
  }
  if (!errors_.empty()) {
    out << "\nregistration errors:\n";
    for (const std::string& error : errors_) out << "  " << error << "\n";
  }
  return out.str();
}

}  // namespace oskhost
