// Reading the registration records that plug-ins hand over: class and
// interface definitions, their method, property and constant rows, and the
// names they refer to. Every fault is reported with the plug-in, the record
// and the row; a record with a fault is not registered.
#include <set>

#include "HostImpl.h"

namespace oskhost {

using records::ClassRecord;
using records::ConstantRow;
using records::InterfaceRecord;
using records::MethodRow;
using records::PropertyRow;
using records::Slot;

namespace {

// True when a flags slot holds more than its 32-bit value (64-bit targets).
bool FlagsOverflow(Slot slot) { return (slot >> 16 >> 16) != 0; }

// Reports every slot of an unused run of `record` that is not zero.
template <typename Record, std::size_t N, typename Report>
bool CheckUnused(const Record& record, const Slot (&run)[N], Report report) {
  // Every non-zero slot is reported, not only the first, so one pass lists all of them.
  bool clean = true;
  for (const Slot& slot : run) {
    if (slot != 0) {
      report("slot " + std::to_string(records::SlotOf(record, slot)) + " is not zero");
      clean = false;
    }
  }
  return clean;
}

template <typename Record, typename Report>
void CheckFlags(const Record& record, Report report) {
  // FlagsOverflow shifts by 16 twice because a single shift by 32 is undefined when Slot is a
  // 32-bit type. On such targets the result is always zero.
  if (FlagsOverflow(record.flags)) {
    report("flags slot " + std::to_string(records::SlotOf(record, record.flags)) + " uses the upper 32 bits");
  }
}

// A null C string becomes `fallback`, which is empty by default, so names and types can be handled
// as std::string.
std::string TextOr(const char* text, const char* fallback = "") { return text != nullptr ? text : fallback; }

// The host's own interfaces and the declarations that implement them.
struct HostInterface {
  const char* name;
  std::vector<const char*> rows;
};
// A class that lists one of these must register each declaration with flags
// kRowFlagsHostIteration, as CheckReferences enforces. No plug-in interface of either name can be
// registered.
const HostInterface kHostInterfaces[] = {
    {"Iterable", {"Iterator() as Iterator"}},
    {"Iterator", {"MoveNext() as Boolean", "Value() as Variant"}},
};

// Compares through AsciiLower, so "iterable" finds Iterable.
const HostInterface* FindHostInterface(const std::string& name) {
  for (const HostInterface& item : kHostInterfaces) {
    if (AsciiLower(item.name) == AsciiLower(name)) return &item;
  }
  return nullptr;
}

// Message prefix such as "oskavltree: class ". An empty plug-in name reads "host".
std::string Where(const std::string& plugin, const char* what) {
  return (plugin.empty() ? std::string("host") : plugin) + ": " + what + " ";
}

}  // namespace

// The rows of a class's or an interface's method table that `count` exposes.
// Class rows carry functions; interface rows carry none.
bool Host::Impl::ReadMethodRows(const MethodRow* rows, std::size_t count, RowOwner owner, const std::string& at,
                                std::vector<MethodInfo>& out) {
  // Faults go through fail, which clears ok but lets the loop go on. Every row of a record is
  // therefore checked and reported before the caller drops the record.
  const bool ofClass = owner == RowOwner::Class;
  bool ok = true;
  auto fail = [&](const std::string& message) {
    Error(message);
    ok = false;
  };
  // The duplicate key is the lowercased name plus decl->Signature(). Rows whose names differ only
  // in letter case and whose signatures match count as a repeat.
  std::set<std::string> signatures;
  // A null table reads no rows; the callers report a count without a table themselves.
  for (std::size_t i = 0; rows != nullptr && i < count; ++i) {
    const MethodRow& row = rows[i];
    // Rows are numbered from 1, as in "…, method row 3" for classes and "…, row 3" for interfaces,
    // the same number kept in MethodInfo::row.
    const std::string rowAt = at + (ofClass ? ", method row " : ", row ") + std::to_string(i + 1);
    auto rowFault = [&](const std::string& why) { fail(rowAt + ": " + why); };
    CheckUnused(row, row.unused, rowFault);
    CheckFlags(row, rowFault);
    // A row with no declaration, or with one that does not parse, is not kept at all. Later faults
    // below still keep the row but clear ok.
    if (row.declaration == nullptr) {
      rowFault("no declaration");
      continue;
    }
    const std::string text = row.declaration;
    std::string why;
    std::optional<Declaration> decl = ParseDeclaration(text, &why);
    if (!decl) {
      rowFault(why + " in \"" + text + "\"");
      continue;
    }
    if (ofClass && row.function == nullptr) rowFault("\"" + text + "\" has no function");
    // A stray function in an interface row is reported, but the row stands.
    if (!ofClass && (row.function != nullptr || row.setter != nullptr)) {
      Error(rowAt + ": interface rows carry no functions");
    }
    // insert reports false in .second when the key was already present.
    if (!signatures.insert(AsciiLower(decl->name) + "(" + decl->Signature() + ")").second) {
      rowFault("\"" + text + (ofClass ? "\" repeats the parameter list of an earlier row"
                                      : "\" repeats an earlier parameter list"));
    }
    // A setter is only allowed on a row that declares a result type.
    if (ofClass && row.setter != nullptr && !decl->result) rowFault("a setter needs a declaration with a result");
    MethodInfo method;
    method.decl = *decl;
    // Interface rows never keep function pointers, even when the plug-in supplied them.
    method.function = ofClass ? row.function : nullptr;
    method.setter = ofClass ? row.setter : nullptr;
    // Cast to 32 bits; CheckFlags above has already reported any upper bits.
    method.flags = static_cast<uint32_t>(row.flags);
    method.row = static_cast<int>(i + 1);
    out.push_back(method);
  }
  return ok;
}

// Checks run in this order: name, announcement, record version, name clash, unused slots, rows.
// The early returns leave nothing registered, and only a record without faults enters
// interfaceMap.
void Host::Impl::RegisterInterface(InterfaceRecord* definition) {
  const std::string where = Where(currentPlugin, "interface");
  if (definition == nullptr) return Error(where + "registration without a definition");
  const InterfaceRecord& record = *definition;
  if (record.name == nullptr || *record.name == '\0') return Error(where + "without a name");
  const std::string name = record.name;
  const std::string at = where + name;
  CheckAnnounced("interface " + name);
  if (record.version != records::kRecordVersion) {
    return Error(at + ": record version " + std::to_string(record.version) + ", expected 13");
  }
  // The name is refused if an interface or class already uses it, or if it matches a host
  // interface in any case.
  if (interfaceMap.count(name) || classes.count(name) || FindHostInterface(name)) {
    return Error(at + ": the name is already registered");
  }
  // An unused-slot fault clears ok, but reading continues so that row faults are reported as well.
  bool ok = CheckUnused(record, record.unused, [&](const std::string& why) { Error(at + ": " + why); });
  if (record.methodCount > 0 && record.methods == nullptr) {
    return Error(at + ": " + std::to_string(record.methodCount) + " rows but no table");
  }
  auto info = std::make_unique<InterfaceInfo>();
  info->plugin = currentPlugin;
  info->name = name;
  // ReadMethodRows is evaluated before `&& ok`, so its faults are reported even when ok is already
  // false.
  ok = ReadMethodRows(record.methods, record.methodCount, RowOwner::Interface, at, info->methods) && ok;
  if (!ok) return;
  // get() is taken before the move below, because the unique_ptr is null after std::move.
  // interfaceOrder keeps registration order while interfaceMap owns the info.
  interfaceOrder.push_back(info.get());
  interfaceMap[name] = std::move(info);
}

// Whether a class record may be read at all: it has a name and the right
// version, is not registered yet and leaves the host's slot alone.
bool Host::Impl::AcceptClassRecord(const ClassRecord& record, const std::string& at) {
  // RegisterClass has already checked that record.name is non-null and non-empty.
  const std::string name = record.name;
  if (record.version != records::kRecordVersion) {
    Error(at + ": record version " + std::to_string(record.version) + ", expected 13");
    return false;
  }
  // byDefinition is keyed by the record's address. Handing the same record in twice is caught
  // here, before the less precise name clash check.
  if (byDefinition.count(&record)) {
    Error(at + ": the definition is registered twice");
    return false;
  }
  // Class and interface names clash only when spelled exactly alike, while "variant" is refused in
  // any case.
  if (classes.count(name) || interfaceMap.count(name) || AsciiLower(name) == "variant") {
    Error(at + ": the name is already registered");
    return false;
  }
  // RegisterClass writes kDataOffset into this slot on success, so a record must arrive with it
  // zero.
  if (record.dataOffset != 0) {
    Error(at + ": the reserved slot " + std::to_string(records::SlotOf(record, record.dataOffset)) +
          " is not zero");
    return false;
  }
  return true;
}

bool Host::Impl::ReadProperties(const ClassRecord& record, const std::string& at, ClassInfo& info) {
  bool ok = true;
  auto fail = [&](const std::string& message) {
    Error(message);
    ok = false;
  };
  // With a count but no table, the fault is reported and the loop reads nothing.
  if (record.propertyCount > 0 && record.properties == nullptr) fail(at + ": properties counted but no table");
  for (std::size_t i = 0; record.properties != nullptr && i < record.propertyCount; ++i) {
    const PropertyRow& row = record.properties[i];
    const std::string rowAt = at + ", property row " + std::to_string(i + 1);
    auto rowFault = [&](const std::string& why) { fail(rowAt + ": " + why); };
    CheckUnused(row, row.unused, rowFault);
    CheckFlags(row, rowFault);
    // The property is kept even when it has faults below; ok going false stops the whole class
    // from registering.
    PropertyInfo property;
    property.name = TextOr(row.name);
    property.type = TextOr(row.type);
    property.flags = static_cast<uint32_t>(row.flags);
    property.getter = row.getter;
    property.setter = row.setter;
    property.param = row.param;
    std::optional<TypeKind> kind = BuiltinType(property.type);
    if (property.name.empty()) rowFault("no name");
    if (!kind) rowFault("unknown type \"" + property.type + "\"");
    if (property.getter == nullptr) rowFault("no getter");
    // A property of unknown type is stored as Void.
    property.kind = kind.value_or(TypeKind::Void);
    info.properties.push_back(property);
  }
  return ok;
}

bool Host::Impl::ReadConstants(const ClassRecord& record, const std::string& at, ClassInfo& info) {
  bool ok = true;
  auto fail = [&](const std::string& message) {
    Error(message);
    ok = false;
  };
  if (record.constantCount > 0 && record.constants == nullptr) fail(at + ": constants counted but no table");
  for (std::size_t i = 0; record.constants != nullptr && i < record.constantCount; ++i) {
    const ConstantRow& row = record.constants[i];
    const std::string rowAt = at + ", constant row " + std::to_string(i + 1);
    CheckUnused(row, row.unused, [&](const std::string& why) { fail(rowAt + ": " + why); });
    std::string why;
    // Only declarations that ParseConstant accepts are kept, as their raw text. why carries the
    // reason for a rejection.
    if (row.declaration == nullptr || !ParseConstant(row.declaration, &why)) {
      fail(rowAt + ": " + (row.declaration ? why : "no declaration"));
      continue;
    }
    info.constants.push_back(row.declaration);
  }
  return ok;
}

// The interface list: names separated by commas, without blanks.
bool Host::Impl::ReadInterfaceList(const ClassRecord& record, const std::string& at, ClassInfo& info) {
  // A null list reads as empty and gives no interfaces. "Iterable,Foo" gives two names. "Iterable,
  // Foo", "A,,B" or a trailing comma each produce an item with a blank or an empty item, and fail
  // the whole list.
  info.interfaceList = TextOr(record.interfaces);
  if (info.interfaceList.empty()) return true;
  for (std::size_t start = 0;;) {
    const std::size_t comma = info.interfaceList.find(',', start);
    std::string item = info.interfaceList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty() || item.find_first_of(" \t") != std::string::npos) {
      Error(at + ": malformed interface list \"" + info.interfaceList + "\"");
      return false;
    }
    info.interfaces.push_back(item);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Same order as RegisterInterface: name and announcement first, then AcceptClassRecord. After that
// every fault is collected through fail, and the class registers only when none occurred.
void Host::Impl::RegisterClass(ClassRecord* definition) {
  const std::string where = Where(currentPlugin, "class");
  if (definition == nullptr) return Error(where + "registration without a definition");
  ClassRecord& record = *definition;
  if (record.name == nullptr || *record.name == '\0') return Error(where + "without a name");
  const std::string name = record.name;
  const std::string at = where + name;
  CheckAnnounced("class " + name);
  if (!AcceptClassRecord(record, at)) return;

  auto info = std::make_unique<ClassInfo>();
  info->plugin = currentPlugin;
  info->name = name;
  info->superName = TextOr(record.superName);
  info->dataSize = record.dataSize;
  info->constructor = record.constructor;
  info->destructor = record.destructor;
  info->flags = static_cast<uint32_t>(record.flags);
  bool ok = true;
  auto fail = [&](const std::string& message) {
    Error(message);
    ok = false;
  };
  auto recordFault = [&](const std::string& why) { fail(at + ": " + why); };
  // The three unused runs and the flags slot are checked as faults of the record itself.
  CheckUnused(record, record.unusedAfterMethods, recordFault);
  CheckUnused(record, record.unusedAfterInterfaces, recordFault);
  CheckUnused(record, record.unusedAtEnd, recordFault);
  CheckFlags(record, recordFault);
  // A class missing from the package's size table passes. A listed class must declare the size for
  // the target's pointer width.
  const std::string sizeProblem = RecordSizeProblem(name, info->dataSize);
  if (!sizeProblem.empty()) fail(at + ": " + sizeProblem);
  // The superclass is looked up by exact name among classes already registered, so it must be
  // registered before its subclasses.
  if (!info->superName.empty() && !classes.count(info->superName)) {
    fail(at + ": superclass \"" + info->superName + "\" is not a registered class");
  }

  // Only the method rows that the count exposes are read.
  if (record.methodCount > 0 && record.methods == nullptr) {
    fail(at + ": " + std::to_string(record.methodCount) + " methods but no table");
  }
  ok = ReadMethodRows(record.methods, record.methodCount, RowOwner::Class, at, info->methods) && ok;
  // tableRows keeps the count from the record, while methods holds only the rows that were read.
  info->tableRows = record.methodCount;
  ok = ReadProperties(record, at, *info) && ok;
  ok = ReadConstants(record, at, *info) && ok;
  ok = ReadInterfaceList(record, at, *info) && ok;
  if (!ok) return;

  // The host's answer to REALGetClassData: where the data follows the handle.
  record.dataOffset = kDataOffset;
  // The record's address maps to its info, which AcceptClassRecord uses to spot a repeated
  // definition. get() is taken before classes takes ownership.
  byDefinition[definition] = info.get();
  classOrder.push_back(info.get());
  classes[name] = std::move(info);
}

// Interface names are resolved once every requested plug-in has registered.
// On hosts older than the interfaces (below 5.5, or without a version) an
// unknown name is the host's own business and only noted.
void Host::CheckReferences() {
  // Names that cannot be resolved are errors on hosts from 5.5 on and notes otherwise. A host
  // without a version counts as older.
  const bool interfacesExpected = profile_.version && *profile_.version >= 5.5;
  auto unresolved = [&](const std::string& message) {
    (interfacesExpected ? errors_ : notes_).push_back(message);
  };
  // A type is known when it names a host interface, a registered interface or a registered class,
  // compared ignoring ASCII case.
  auto known = [&](const std::string& type) {
    if (FindHostInterface(type)) return true;
    for (const auto& item : impl_->interfaceMap) {
      if (AsciiLower(item.first) == AsciiLower(type)) return true;
    }
    for (const auto& item : impl_->classes) {
      if (AsciiLower(item.first) == AsciiLower(type)) return true;
    }
    return false;
  };
  for (ClassInfo* cls : impl_->classOrder) {
    // Host-side classes are skipped; only plug-in classes are checked.
    if (cls->hostSide) continue;
    const std::string at = cls->plugin + ": class " + cls->name;
    for (const MethodInfo& method : cls->methods) {
      std::vector<const DeclaredType*> types;
      // Both parameter types and the result type are checked, and built-in types need no lookup.
      for (const Parameter& param : method.decl.params) types.push_back(&param.type);
      if (method.decl.result) types.push_back(&*method.decl.result);
      for (const DeclaredType* type : types) {
        if (!type->builtin && !known(type->name)) {
          unresolved(at + ", method row " + std::to_string(method.row) + ": unknown type \"" + type->name +
                     "\" in \"" + method.decl.text + "\"");
        }
      }
    }
    for (const std::string& name : cls->interfaces) {
      std::vector<std::string> rows;
      bool hostOwn = false;
      // Host interfaces are searched first, then registered interfaces. Either way the rows to
      // match are declaration texts.
      if (const HostInterface* own = FindHostInterface(name)) {
        hostOwn = true;
        rows.assign(own->rows.begin(), own->rows.end());
      } else if (const InterfaceInfo* interface = FindInterface(name)) {
        for (const MethodInfo& method : interface->methods) rows.push_back(method.decl.text);
      } else {
        // An interface that cannot be resolved skips its member check.
        unresolved(at + ": interface list names \"" + name + "\", which is not registered");
        continue;
      }
      for (const std::string& row : rows) {
        // A missing implementation is an error whatever the host version; only names that cannot
        // be resolved are softened to notes.
        const MethodInfo* method = cls->FindMethod(row);
        if (method == nullptr) {
          errors_.push_back(at + ": lists " + name + " but registers no \"" + row + "\"");
        } else if (hostOwn && method->flags != records::kRowFlagsHostIteration) {
          errors_.push_back(at + ", method row " + std::to_string(method->row) + ": \"" + row +
                            "\" implements " + name + " and needs flags 132");
        }
      }
    }
  }
}

}  // namespace oskhost
