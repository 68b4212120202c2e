// The host's resolver and every entry it hands out: runtime services by key
// and the global host-language functions by declaration. Each entry counts
// its calls; none lets a C++ exception escape into a plug-in.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "CaseFolding.h"
#include "HostImpl.h"

namespace oskhost {

namespace {

// Each value indexes kEntryNames, kEntries and impl->calls, so all three must keep this order.
// Values below kFirstGlobal are resolver keys; the rest are global method declarations.
enum EntryId : std::size_t {
  kRegisterPluginVersion,
  kGetRBVersion,
  kRegisterInterface,
  kRegisterClass,
  kLockObject,
  kUnlockObject,
  kLockString,
  kUnlockString,
  kLoadObjectMethod,
  kLoadGlobalMethod,
  kStringToVariant,
  kVariantToString,
  kGetPropValueInteger,
  kGetPropValueInt,
  kStringGetCString,
  kBuildStringWithEncoding,
  kStringStrCompare,
  kStringDBCSLen,
  kStringDBCSInStr,
  kStringDBCSMid3,
  kStringDBCSMid2,
  // Global methods, found by declaration through "REALLoadGlobalMethod".
  kGlobalStrComp,
  kGlobalLen,
  kGlobalInStr,
  kGlobalMid3,
  kGlobalMid2,
  kGlobalLenB,
  kEntryCount
};

// One name per EntryId, in the same order. Declarations are matched with strcmp, so their spacing
// and case must be exactly what a binding passes, as in "LenB( s as string ) as integer".
const char* const kEntryNames[kEntryCount] = {
    "RegisterPluginVersion",
    "REALGetRBVersion",
    "PluginRegisterInterface",
    "PluginRegisterClass",
    "REALLockObject",
    "REALUnlockObject",
    "REALLockString",
    "REALUnlockString",
    "REALLoadObjectMethod",
    "REALLoadGlobalMethod",
    "StringToVariant",
    "variantToString",
    "REALGetPropValueInteger",
    "REALGetPropValueInt",
    "StringGetCString",
    "REALBuildStringWithEncoding",
    "StringStrCompare",
    "StringDBCSLen",
    "StringDBCSInStr",
    "StringDBCSMid3",
    "StringDBCSMid2",
    "StrComp(a as String,b as String,compareMode as Integer) as Integer",
    "Len(str as String) as Integer",
    "InStr(start as Integer,source as String,find as String) as Integer",
    "Mid(source as String,start as Integer,length as Integer) as String",
    "Mid(source as String,start as Integer) as String",
    "LenB( s as string ) as integer",
};

constexpr std::size_t kFirstGlobal = kGlobalStrComp;

// Null when Host::Current() reports no host; every entry then does nothing and returns its
// fallback.
Host::Impl* Active() {
  Host* host = Host::Current();
  return host ? &host->impl() : nullptr;
}

// Counts a call of entry `id` and returns the active host.
Host::Impl* Enter(std::size_t id) {
  // A call is counted even when its body later fails, but not when no host is active.
  Host::Impl* impl = Active();
  if (impl != nullptr) ++impl->calls[id];
  return impl;
}

// Runs `body`, turning any exception into a recorded misuse and `fallback`.
template <typename R, typename Body>
R Guard(Host::Impl* impl, R fallback, Body body) {
  // The body runs only with a host. An exception becomes a Misuse message carrying its what()
  // text, and the fallback is returned instead of unwinding into plug-in code.
  if (impl == nullptr) return fallback;
  try {
    return body();
  } catch (const std::exception& e) {
    impl->Misuse(std::string("host entry failed: ") + e.what());
  } catch (...) {
    impl->Misuse("host entry failed");
  }
  return fallback;
}

// ---- Plug-in frame

void RegisterPluginVersion(RBInteger version) {
  // Guard needs a result type, so void entries return a dummy 0 from the lambda and discard it.
  Host::Impl* impl = Enter(kRegisterPluginVersion);
  Guard(impl, 0, [&] {
    impl->Announce(version);
    return 0;
  });
}

double GetRBVersion() {
  Host::Impl* impl = Enter(kGetRBVersion);
  // Not guarded, since it only reads the profile. No host or no version gives 0.0, and
  // HostResolver also refuses this key on a host without a version.
  return impl && impl->host.profile().version ? *impl->host.profile().version : 0.0;
}

void RegisterInterface(records::InterfaceRecord* definition) {
  Host::Impl* impl = Enter(kRegisterInterface);
  Guard(impl, 0, [&] {
    impl->RegisterInterface(definition);
    return 0;
  });
}

void RegisterClass(records::ClassRecord* definition) {
  Host::Impl* impl = Enter(kRegisterClass);
  Guard(impl, 0, [&] {
    impl->RegisterClass(definition);
    return 0;
  });
}

// ---- References

void LockObject(REALobject object) {
  Host::Impl* impl = Enter(kLockObject);
  Guard(impl, 0, [&] {
    impl->LockObject(object);
    return 0;
  });
}

void UnlockObject(REALobject object) {
  Host::Impl* impl = Enter(kUnlockObject);
  Guard(impl, 0, [&] {
    impl->UnlockObject(object);
    return 0;
  });
}

void LockString(REALstring string) {
  Host::Impl* impl = Enter(kLockString);
  Guard(impl, 0, [&] {
    impl->LockString(string);
    return 0;
  });
}

void UnlockString(REALstring string) {
  Host::Impl* impl = Enter(kUnlockString);
  Guard(impl, 0, [&] {
    impl->UnlockString(string);
    return 0;
  });
}

// ---- Methods

void* LoadObjectMethod(REALobject object, const char* declaration) {
  Host::Impl* impl = Enter(kLoadObjectMethod);
  return Guard<void*>(impl, nullptr, [&]() -> void* {
    // A null declaration counts as a misuse, whereas a nil object is recorded as a miss for that
    // declaration.
    if (declaration == nullptr) {
      impl->Misuse("REALLoadObjectMethod: no declaration");
      return nullptr;
    }
    if (object == nullptr) {
      impl->RecordMiss(declaration, std::string("REALLoadObjectMethod on nil for \"") + declaration + "\"");
      return nullptr;
    }
    if (!impl->CheckObject(object, "REALLoadObjectMethod")) return nullptr;
    // Once CheckObject accepts the object, its memory is read as starting with an ObjectHeader
    // that names its class.
    ClassInfo* cls = reinterpret_cast<ObjectHeader*>(object)->cls;
    const MethodInfo* method = cls->FindMethod(declaration);
    if (method == nullptr) {
      impl->RecordMiss(declaration, std::string("REALLoadObjectMethod found no \"") + declaration +
                                        "\" on an object of class " + cls->name);
      return nullptr;
    }
    // A plug-in's method is handed out through a checked entry made on first
    // use, so a later call on a dead object or a nil instance is reported.
    if (method->closure == nullptr && !cls->hostSide) {
      // FindMethod gives a const pointer, and its index in cls->methods locates the mutable row
      // where the closure is cached. Later loads of the same method return the same entry. Rows of
      // host-side classes return their stored closure unchanged.
      auto& row = cls->methods[static_cast<std::size_t>(method - cls->methods.data())];
      row.closure = impl->MakeClosure(cls, static_cast<std::size_t>(method - cls->methods.data()));
    }
    return method->closure;
  });
}

// Declared ahead because LoadGlobalMethod hands out entries from kEntries, which is defined
// further down.
void* GlobalMethodEntry(std::size_t id);

// The module argument is always null: global methods are found by their
// declaration alone, and a binding that passes a module on is at fault.
void* LoadGlobalMethod(const char* module, const char* declaration) {
  Host::Impl* impl = Enter(kLoadGlobalMethod);
  return Guard<void*>(impl, nullptr, [&]() -> void* {
    // A non-null module is reported, but the lookup still goes on.
    if (module != nullptr) {
      char address[32];
      // The pointer is printed with %p into a 32-byte buffer, and snprintf truncates anything
      // longer.
      std::snprintf(address, sizeof address, "%p", static_cast<const void*>(module));
      impl->Misuse(std::string("REALLoadGlobalMethod: module argument ") + address + " is not null" +
                   (declaration ? " for \"" + std::string(declaration) + "\"" : std::string()));
    }
    if (declaration == nullptr) {
      impl->Misuse("REALLoadGlobalMethod: no declaration");
      return nullptr;
    }
    // Only the global range is searched, by exact strcmp.
    for (std::size_t id = kFirstGlobal; id < kEntryCount; ++id) {
      if (std::strcmp(kEntryNames[id], declaration) != 0) continue;
      // A profile that lists the declaration among its missing keys hides it, so the call falls
      // through to the miss below.
      if (impl->host.profile().missingKeys.count(declaration)) break;
      return GlobalMethodEntry(id);
    }
    impl->RecordMiss(declaration, std::string("REALLoadGlobalMethod found no global method \"") + declaration + "\"");
    return nullptr;
  });
}

// ---- Variants

REALobject StringToVariant(REALstring string) {
  Host::Impl* impl = Enter(kStringToVariant);
  return Guard<REALobject>(impl, nullptr, [&] {
    // A string that CheckString rejects is stored as a nil string rather than as the given handle.
    if (string != nullptr && !impl->CheckString(string, "StringToVariant")) string = nullptr;
    VariantValue value;
    value.kind = VariantValue::Kind::String;
    value.string = string;
    return impl->NewVariant(value);
  });
}

REALstring VariantToString(REALobject variant) {
  Host::Impl* impl = Enter(kVariantToString);
  return Guard<REALstring>(impl, nullptr, [&]() -> REALstring {
    // A nil variant gives a nil string without recording anything.
    if (variant == nullptr) return nullptr;
    if (!impl->CheckObject(variant, "variantToString")) return nullptr;
    VariantValue* value = impl->VariantOf(variant);
    if (value != nullptr && value->kind == VariantValue::Kind::String) {
      // The stored string is locked once more before it is handed out.
      impl->LockString(value->string);
      return value->string;
    }
    // Other kinds are converted through host.VariantText and returned as a new UTF-8 string.
    return impl->NewString(impl->host.VariantText(variant), Host::kEncodingUTF8);
  });
}

// Leading integer of a text, as the language's Val reads it; 0 when none.
int64_t LeadingInteger(const char* text) {
  // strtoll skips leading blanks, reads an optional sign and stops at the first non-digit: "42abc"
  // gives 42 and "abc" gives 0. Out-of-range text clamps to the int64_t limits.
  return std::strtoll(text, nullptr, 10);
}

uintptr_t GetPropValueIntegerImpl(Host::Impl* impl, REALobject object, const char* name, RBInteger* out) {
  return Guard<uintptr_t>(impl, 0, [&]() -> uintptr_t {
    // A return of 0 means no answer, and out is only written when the return is 1.
    if (object == nullptr || name == nullptr || out == nullptr) return 0;
    if (!impl->CheckObject(object, "REALGetPropValueInteger")) return 0;
    // Variant objects only answer "IntegerValue", compared ignoring case. A Double is truncated
    // toward zero, so 2.9 gives 2 and -2.9 gives -2. A String gives its leading integer, and an
    // Object gives no answer.
    if (VariantValue* value = impl->VariantOf(object)) {
      if (strcasecmp(name, "IntegerValue") != 0) return 0;
      switch (value->kind) {
        case VariantValue::Kind::Integer: *out = static_cast<RBInteger>(value->integer); return 1;
        case VariantValue::Kind::Double: *out = static_cast<RBInteger>(std::trunc(value->real)); return 1;
        case VariantValue::Kind::Boolean: *out = value->boolean ? 1 : 0; return 1;
        case VariantValue::Kind::String: {
          const HostString* s = impl->StringOf(value->string);
          *out = static_cast<RBInteger>(LeadingInteger(s ? s->bytes.data() : ""));
          return 1;
        }
        case VariantValue::Kind::Object: return 0;
      }
      return 0;
    }
    // For other objects, a value that StoredInteger finds comes first, then an Integer property
    // with a getter, read through host.Get.
    int64_t stored = 0;
    if (StoredInteger(*impl, object, name, &stored)) {
      *out = static_cast<RBInteger>(stored);
      return 1;
    }
    ClassInfo* cls = reinterpret_cast<ObjectHeader*>(object)->cls;
    const PropertyInfo* property = cls->FindProperty(name);
    if (property == nullptr || property->kind != TypeKind::Integer || property->getter == nullptr) return 0;
    *out = static_cast<RBInteger>(impl->host.Get(object, property->name).AsInteger());
    return 1;
  });
}

// The entries' Boolean is the low byte of the word they return; the bits
// above it are junk, as a real host may leave them, so that a binding which
// reads the whole word is caught.
uintptr_t JunkAboveByte(uintptr_t flag) {
  // The constant's low byte is zero, so the result's low byte is exactly 1 or 0. A true flag gives
  // low byte 0x01 under the constant's other bytes.
  return static_cast<uintptr_t>(0x5A3C96A55A3C9600ull) | (flag != 0 ? 1 : 0);
}

// Both keys share one implementation but count calls under their own entry.
uintptr_t GetPropValueInteger(REALobject object, const char* name, RBInteger* out) {
  return JunkAboveByte(GetPropValueIntegerImpl(Enter(kGetPropValueInteger), object, name, out));
}

uintptr_t GetPropValueInt(REALobject object, const char* name, RBInteger* out) {
  return JunkAboveByte(GetPropValueIntegerImpl(Enter(kGetPropValueInt), object, name, out));
}

// ---- Strings

const char* StringGetCString(REALstring string) {
  Host::Impl* impl = Enter(kStringGetCString);
  // An unknown or null string gives a static empty text; otherwise the result points into the
  // HostString's bytes.
  return Guard<const char*>(impl, "", [&]() -> const char* {
    HostString* s = impl->StringOf(string);
    return s ? s->bytes.data() : "";
  });
}

REALstring BuildStringWithEncoding(const char* bytes, int length, unsigned int encoding) {
  Host::Impl* impl = Enter(kBuildStringWithEncoding);
  return Guard<REALstring>(impl, nullptr, [&]() -> REALstring {
    // A negative length, or null bytes with a positive length, gives nil. Null bytes with length 0
    // build an empty string.
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    return impl->NewString(std::string_view(bytes ? bytes : "", static_cast<std::size_t>(length)), encoding);
  });
}

// Byte compare (mode 0) or compare ignoring letter case (any other mode):
// ASCII letters only, or all of Unicode on a case-folding host.
RBInteger StrCompImpl(Host::Impl* impl, REALstring a, REALstring b, RBInteger mode) {
  // An unknown or null string compares as empty, and CompareText applies the mode and the host's
  // case folding.
  return Guard<RBInteger>(impl, 0, [&]() -> RBInteger {
    HostString* sa = impl->StringOf(a);
    HostString* sb = impl->StringOf(b);
    return impl->host.CompareText(sa ? sa->bytes : std::string_view(), sb ? sb->bytes : std::string_view(), mode);
  });
}

// Len counts characters through CharCount, while LenB below counts bytes. An unknown string gives
// 0 for both.
RBInteger LenImpl(Host::Impl* impl, REALstring s) {
  return Guard<RBInteger>(impl, 0, [&]() -> RBInteger {
    HostString* hs = impl->StringOf(s);
    return hs ? static_cast<RBInteger>(CharCount(*hs)) : 0;
  });
}

RBInteger LenBImpl(Host::Impl* impl, REALstring s) {
  return Guard<RBInteger>(impl, 0, [&]() -> RBInteger {
    HostString* hs = impl->StringOf(s);
    return hs ? static_cast<RBInteger>(hs->bytes.size()) : 0;
  });
}

// 1-based character position of `find` in `source` at or after `start`; 0
// when absent. An empty `find` is found at `start`. A case-folding host
// matches character by character ignoring case.
RBInteger InStrImpl(Host::Impl* impl, RBInteger start, REALstring source, REALstring find) {
  return Guard<RBInteger>(impl, 0, [&]() -> RBInteger {
    HostString* hs = impl->StringOf(source);
    HostString* hf = impl->StringOf(find);
    static const HostString kEmpty;
    const HostString& s = hs ? *hs : kEmpty;
    const HostString& f = hf ? *hf : kEmpty;
    // A start below 1 is taken as 1. For a 3-character source, start 4 is still allowed, so an
    // empty find returns 4, but start 5 returns 0.
    if (start < 1) start = 1;
    const std::size_t chars = CharCount(s);
    if (static_cast<std::size_t>(start) > chars + 1) return 0;
    if (f.bytes.empty()) return start;
    // The search begins at the byte where character start-1 begins, and the byte it hits is turned
    // back into a 1-based character position. In "abcabc", finding "c" from start 4 begins at byte
    // 3, hits byte 5 and returns 6.
    const std::size_t from = ByteOffsetOfChar(s, static_cast<std::size_t>(start - 1));
    const std::size_t at = impl->host.profile().foldCase ? FindIgnoringCase(s.bytes, from, f.bytes)
                                                         : s.bytes.find(f.bytes, from);
    if (at == std::string::npos) return 0;
    return static_cast<RBInteger>(CharIndexOfByte(s, at) + 1);
  });
}

// `length` characters of `source` from the 1-based `start` (clamped to the
// text); a negative length gives the rest of the text.
REALstring MidImpl(Host::Impl* impl, REALstring source, RBInteger start, RBInteger length, bool toEnd) {
  return Guard<REALstring>(impl, nullptr, [&]() -> REALstring {
    HostString* hs = impl->StringOf(source);
    static const HostString kEmpty;
    const HostString& s = hs ? *hs : kEmpty;
    // A start below 1 is taken as 1. In the ASCII source "hello", start 2 and length 3 span bytes
    // 1 to 4 and give "ell". Mid2, or a negative length, takes everything to the end.
    if (start < 1) start = 1;
    const std::size_t from = ByteOffsetOfChar(s, static_cast<std::size_t>(start - 1));
    std::size_t to = s.bytes.size();
    if (!toEnd && length >= 0) {
      to = ByteOffsetOfChar(s, static_cast<std::size_t>(start - 1) + static_cast<std::size_t>(length));
    }
    // When to falls below from, the result is empty rather than a wrapped length. The result keeps
    // the source's encoding.
    if (to < from) to = from;
    return impl->NewString(std::string_view(s.bytes).substr(from, to - from), s.encoding);
  });
}

// The entry id is a template argument, so each pointer counts its own calls while sharing one
// implementation. StringStrCompare and the global StrComp are one such pair.
template <std::size_t Id>
RBInteger StrCompEntry(REALstring a, REALstring b, RBInteger mode) {
  return StrCompImpl(Enter(Id), a, b, mode);
}
template <std::size_t Id>
RBInteger LenEntry(REALstring s) {
  return LenImpl(Enter(Id), s);
}
template <std::size_t Id>
RBInteger InStrEntry(RBInteger start, REALstring source, REALstring find) {
  return InStrImpl(Enter(Id), start, source, find);
}
template <std::size_t Id>
REALstring Mid3Entry(REALstring source, RBInteger start, RBInteger length) {
  return MidImpl(Enter(Id), source, start, length, false);
}
template <std::size_t Id>
REALstring Mid2Entry(REALstring source, RBInteger start) {
  return MidImpl(Enter(Id), source, start, 0, true);
}
// LenB has a single entry, so it needs no template.
RBInteger LenBEntry(REALstring s) { return LenBImpl(Enter(kGlobalLenB), s); }

// Must follow EntryId order, because HostResolver and GlobalMethodEntry index this array directly.
void* const kEntries[kEntryCount] = {
    reinterpret_cast<void*>(&RegisterPluginVersion),
    reinterpret_cast<void*>(&GetRBVersion),
    reinterpret_cast<void*>(&RegisterInterface),
    reinterpret_cast<void*>(&RegisterClass),
    reinterpret_cast<void*>(&LockObject),
    reinterpret_cast<void*>(&UnlockObject),
    reinterpret_cast<void*>(&LockString),
    reinterpret_cast<void*>(&UnlockString),
    reinterpret_cast<void*>(&LoadObjectMethod),
    reinterpret_cast<void*>(&LoadGlobalMethod),
    reinterpret_cast<void*>(&StringToVariant),
    reinterpret_cast<void*>(&VariantToString),
    reinterpret_cast<void*>(&GetPropValueInteger),
    reinterpret_cast<void*>(&GetPropValueInt),
    reinterpret_cast<void*>(&StringGetCString),
    reinterpret_cast<void*>(&BuildStringWithEncoding),
    reinterpret_cast<void*>(&StrCompEntry<kStringStrCompare>),
    reinterpret_cast<void*>(&LenEntry<kStringDBCSLen>),
    reinterpret_cast<void*>(&InStrEntry<kStringDBCSInStr>),
    reinterpret_cast<void*>(&Mid3Entry<kStringDBCSMid3>),
    reinterpret_cast<void*>(&Mid2Entry<kStringDBCSMid2>),
    reinterpret_cast<void*>(&StrCompEntry<kGlobalStrComp>),
    reinterpret_cast<void*>(&LenEntry<kGlobalLen>),
    reinterpret_cast<void*>(&InStrEntry<kGlobalInStr>),
    reinterpret_cast<void*>(&Mid3Entry<kGlobalMid3>),
    reinterpret_cast<void*>(&Mid2Entry<kGlobalMid2>),
    reinterpret_cast<void*>(&LenBEntry),
};

void* GlobalMethodEntry(std::size_t id) { return kEntries[id]; }

}  // namespace

std::size_t EntryCount() { return kEntryCount; }

// Exact, case-sensitive match over keys and declarations alike; -1 when none matches.
int EntryIndex(const std::string& keyOrDeclaration) {
  for (std::size_t id = 0; id < kEntryCount; ++id) {
    if (keyOrDeclaration == kEntryNames[id]) return static_cast<int>(id);
  }
  return -1;
}

// An index out of range gives an empty name.
const char* EntryName(std::size_t index) { return index < kEntryCount ? kEntryNames[index] : ""; }

// Lookup order is missing keys in the profile, then extra entries, then NamedAccessEntry, then the
// table; the first that answers wins.
void* HostResolver(const char* key) {
  Host::Impl* impl = Active();
  if (impl == nullptr || key == nullptr) return nullptr;
  // Every ask is counted, including those answered with nil, so the counts show which keys a
  // plug-in tried.
  ++impl->asks[key];
  const HostProfile& profile = impl->host.profile();
  if (profile.missingKeys.count(key)) return nullptr;
  auto extra = impl->extraEntries.find(key);
  // An extra entry overrides a table entry of the same key.
  if (extra != impl->extraEntries.end()) return extra->second;
  if (void* entry = NamedAccessEntry(key, profile.thirtyTwoBitKeys)) return entry;
  const int id = EntryIndex(key);
  // Global methods are reached by declaration only, never by key.
  if (id < 0 || static_cast<std::size_t>(id) >= kFirstGlobal) return nullptr;
  // A host without a version offers no REALGetRBVersion key at all.
  if (id == kGetRBVersion && !profile.version) return nullptr;
  // The pointer-width variants: a host offers one of the two integer-property keys.
  if (id == kGetPropValueInteger && profile.thirtyTwoBitKeys) return nullptr;
  if (id == kGetPropValueInt && !profile.thirtyTwoBitKeys) return nullptr;
  return kEntries[id];
}

}  // namespace oskhost
