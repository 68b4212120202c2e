// A test-only plug-in whose class "BindingProbe" hands each binding-layer
// wrapper to the host, so that tests can watch how the wrappers resolve,
// cache and forward through the stand-in host.
#include "PluginMain.h"
#include "TestClass.h"

namespace {

const char kLenDeclaration[] = "Len(str as String) as Integer";

double ProbeVersion(REALobject) { return REALGetRBVersion(); }

void ProbeLock(REALobject, REALobject object) { REALLockObject(object); }
void ProbeUnlock(REALobject, REALobject object) { REALUnlockObject(object); }
void ProbeLockString(REALobject, REALstring string) { REALLockString(string); }
void ProbeUnlockString(REALobject, REALstring string) { REALUnlockString(string); }

bool ProbeHasMethod(REALobject, REALobject object) {
  return REALLoadObjectMethod(object, "HasNext() as Boolean") != nullptr;
}

bool ProbeFrameworkLen(REALobject) { return REALLoadFrameworkMethod(kLenDeclaration) != nullptr; }

bool ProbeGlobalSameAsFramework(REALobject) {
  void* framework = REALLoadFrameworkMethod(kLenDeclaration);
  return framework != nullptr && REALLoadGlobalMethod("AnyModule", kLenDeclaration) == framework;
}

REALobject ProbeVariant(REALobject, REALstring string) { return REALNewVariantString(string); }

// The IntegerValue of an object, or -999 when the host reports failure
// (the output is pre-set to -999 so an unwritten value shows).
RBInteger ProbeIntegerValue(REALobject, REALobject object) {
  RBInteger value = -999;
  return REALGetPropValueInteger(object, "IntegerValue", &value) ? value : -999;
}

bool ProbeIntegerValueFound(REALobject, REALobject object) {
  RBInteger value = 0;
  return REALGetPropValueInteger(object, "IntegerValue", &value);
}

RBInteger ProbeStringLength(REALobject, REALstring string) { return REALStringLength(string); }

// A copy of the string built from its contents, or nil when they are not available.
REALstring ProbeCopy(REALobject, REALstring string) {
  RBInteger length = 0;
  const void* bytes = REALGetStringContents(string, &length);
  if (bytes == nullptr) return nullptr;
  return REALBuildStringWithEncoding(static_cast<const char*>(bytes), static_cast<int>(length), 0x08000100);
}

// The length that REALGetStringContents writes, or -1 when it writes none.
RBInteger ProbeContentsLength(REALobject, REALstring string) {
  RBInteger length = -1;
  REALGetStringContents(string, &length);
  return length;
}

bool ProbeContentsWithoutLength(REALobject, REALstring string) {
  return REALGetStringContents(string, nullptr) != nullptr;
}

REALstring ProbeBuild(REALobject) { return REALBuildStringWithEncoding("abc", 3, 0x08000100); }

REALmethodDefinition BindingProbeMethods[] = {
    OSK_METHOD(ProbeVersion, "RBVersion() as Double"),
    OSK_METHOD(ProbeLock, "Lock(o as Object)"),
    OSK_METHOD(ProbeUnlock, "Unlock(o as Object)"),
    OSK_METHOD(ProbeLockString, "LockString(s as String)"),
    OSK_METHOD(ProbeUnlockString, "UnlockString(s as String)"),
    OSK_METHOD(ProbeHasMethod, "HasIteratorMethod(o as Object) as Boolean"),
    OSK_METHOD(ProbeFrameworkLen, "FrameworkLen() as Boolean"),
    OSK_METHOD(ProbeGlobalSameAsFramework, "GlobalSameAsFramework() as Boolean"),
    OSK_METHOD(ProbeVariant, "Variant(s as String) as Variant"),
    OSK_METHOD(ProbeIntegerValue, "IntegerValue(o as Object) as Integer"),
    OSK_METHOD(ProbeIntegerValueFound, "IntegerValueFound(o as Object) as Boolean"),
    OSK_METHOD(ProbeStringLength, "StringLength(s as String) as Integer"),
    OSK_METHOD(ProbeCopy, "Copy(s as String) as String"),
    OSK_METHOD(ProbeContentsLength, "ContentsLength(s as String) as Integer"),
    OSK_METHOD(ProbeContentsWithoutLength, "ContentsWithoutLength(s as String) as Boolean"),
    OSK_METHOD(ProbeBuild, "Build() as String"),
};

REALclassDefinition BindingProbeClass = osktest::TestClass("BindingProbe", 0, BindingProbeMethods);

}  // namespace

void PluginEntry(void) {
  SetClassConsoleSafe(&BindingProbeClass);
  REALRegisterClass(&BindingProbeClass);
}
