// The allocation switch of the plug-in copies that the allocation sweep
// loads. Each copy is linked with --wrap, so that the plug-in's own calls
// of malloc, calloc, realloc, free and of operator new and delete land here
// (the C++ runtime and the host are not rewrapped). Every request asks the
// host's gate first and every block handed out or given back is traced.
#include <climits>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "AllocationSwitch.h"
#include "PluginMain.h"

// The mangled names of operator new and delete spell size_t: "m" where it
// is unsigned long (64-bit Linux targets), "j" where it is unsigned int.
#if __SIZEOF_POINTER__ == 8
static_assert(std::is_same<std::size_t, unsigned long>::value, "size_t mangles as m");
#define OSK_SIZE(name) name##m
#define OSK_SIZE_NOTHROW(name) name##mRKSt9nothrow_t
#else
static_assert(std::is_same<std::size_t, unsigned int>::value, "size_t mangles as j");
#define OSK_SIZE(name) name##j
#define OSK_SIZE_NOTHROW(name) name##jRKSt9nothrow_t
#endif

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
void* OSK_SIZE(__real__Znw)(std::size_t size);
void* OSK_SIZE(__real__Zna)(std::size_t size);
void* OSK_SIZE_NOTHROW(__real__Znw)(std::size_t size, const std::nothrow_t&) noexcept;
void* OSK_SIZE_NOTHROW(__real__Zna)(std::size_t size, const std::nothrow_t&) noexcept;
void __real__ZdlPv(void* block) noexcept;
void __real__ZdaPv(void* block) noexcept;
void OSK_SIZE(__real__ZdlPv)(void* block, std::size_t size) noexcept;
void OSK_SIZE(__real__ZdaPv)(void* block, std::size_t size) noexcept;
}

namespace {

// The host's entries, asked for once the plug-in has its resolver (the copy
// is fresh for each host, so these never outlive the host that offered them).
OskAllocationGate gGate = nullptr;
OskAllocationTrace gTrace = nullptr;
bool gAsked = false;

void Bind() {
  if (gAsked || gResolver == nullptr) return;
  gAsked = true;
  gGate = reinterpret_cast<OskAllocationGate>(gResolver(kOskAllocationGateKey));
  gTrace = reinterpret_cast<OskAllocationTrace>(gResolver(kOskAllocationTraceKey));
}

bool Allowed(std::size_t size, const void* site) {
  Bind();
  return gGate == nullptr || gGate(size, site);
}

void Trace(void* released, void* obtained) {
  Bind();
  if (gTrace != nullptr && (released != nullptr || obtained != nullptr)) gTrace(released, obtained);
}

}  // namespace

#define OSK_SITE __builtin_extract_return_addr(__builtin_return_address(0))

extern "C" {

__attribute__((visibility("hidden"))) void* __wrap_malloc(std::size_t size) {
  if (!Allowed(size, OSK_SITE)) return nullptr;
  void* block = __real_malloc(size);
  Trace(nullptr, block);
  return block;
}

__attribute__((visibility("hidden"))) void* __wrap_calloc(std::size_t count, std::size_t size) {
  if (!Allowed(count * size, OSK_SITE)) return nullptr;
  void* block = __real_calloc(count, size);
  Trace(nullptr, block);
  return block;
}

// A refused realloc leaves the block where it was, as a failing one does.
__attribute__((visibility("hidden"))) void* __wrap_realloc(void* block, std::size_t size) {
  if (!Allowed(size, OSK_SITE)) return nullptr;
  void* moved = __real_realloc(block, size);
  if (moved != nullptr || size == 0) Trace(block, moved);
  return moved;
}

__attribute__((visibility("hidden"))) void __wrap_free(void* block) {
  Trace(block, nullptr);
  __real_free(block);
}

__attribute__((visibility("hidden"))) void* OSK_SIZE(__wrap__Znw)(std::size_t size) {
  if (!Allowed(size, OSK_SITE)) throw std::bad_alloc();
  void* block = OSK_SIZE(__real__Znw)(size);
  Trace(nullptr, block);
  return block;
}

__attribute__((visibility("hidden"))) void* OSK_SIZE(__wrap__Zna)(std::size_t size) {
  if (!Allowed(size, OSK_SITE)) throw std::bad_alloc();
  void* block = OSK_SIZE(__real__Zna)(size);
  Trace(nullptr, block);
  return block;
}

__attribute__((visibility("hidden"))) void* OSK_SIZE_NOTHROW(__wrap__Znw)(std::size_t size,
                                                                          const std::nothrow_t& tag) noexcept {
  if (!Allowed(size, OSK_SITE)) return nullptr;
  void* block = OSK_SIZE_NOTHROW(__real__Znw)(size, tag);
  Trace(nullptr, block);
  return block;
}

__attribute__((visibility("hidden"))) void* OSK_SIZE_NOTHROW(__wrap__Zna)(std::size_t size,
                                                                          const std::nothrow_t& tag) noexcept {
  if (!Allowed(size, OSK_SITE)) return nullptr;
  void* block = OSK_SIZE_NOTHROW(__real__Zna)(size, tag);
  Trace(nullptr, block);
  return block;
}

__attribute__((visibility("hidden"))) void __wrap__ZdlPv(void* block) noexcept {
  Trace(block, nullptr);
  __real__ZdlPv(block);
}

__attribute__((visibility("hidden"))) void __wrap__ZdaPv(void* block) noexcept {
  Trace(block, nullptr);
  __real__ZdaPv(block);
}

__attribute__((visibility("hidden"))) void OSK_SIZE(__wrap__ZdlPv)(void* block, std::size_t size) noexcept {
  Trace(block, nullptr);
  OSK_SIZE(__real__ZdlPv)(block, size);
}

__attribute__((visibility("hidden"))) void OSK_SIZE(__wrap__ZdaPv)(void* block, std::size_t size) noexcept {
  Trace(block, nullptr);
  OSK_SIZE(__real__ZdaPv)(block, size);
}

}  // extern "C"
