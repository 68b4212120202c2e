// The set of handles the host recognises, asked on every service call: an
// open-addressed table of addresses, so that a look-up costs one multiply
// and usually one probe however many handles have come and gone.
#ifndef OSKHOST_HANDLE_SET_H
#define OSKHOST_HANDLE_SET_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oskhost {

class HandleSet {
 public:
  HandleSet() { Rebuild(kMinSlots); }

  bool Contains(const void* handle) const {
    const uintptr_t key = reinterpret_cast<uintptr_t>(handle);
    if (key <= kErased) return false;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

  void Insert(const void* handle) {
    if ((used_ + 1) * 2 > slots_.size()) Rebuild(size_ * 4 > slots_.size() ? slots_.size() * 2 : slots_.size());
    const uintptr_t key = reinterpret_cast<uintptr_t>(handle);
    std::size_t i = Home(key);
    while (slots_[i] != kEmpty && slots_[i] != kErased) {
      if (slots_[i] == key) return;
      i = (i + 1) & mask_;
    }
    if (slots_[i] == kEmpty) ++used_;
    slots_[i] = key;
    ++size_;
  }

  void Erase(const void* handle) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(handle);
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) {
        slots_[i] = kErased;
        --size_;
        return;
      }
      if (slots_[i] == kEmpty) return;
    }
  }

  std::size_t size() const { return size_; }

  // Every handle, in no particular order.
  std::vector<const void*> Handles() const {
    std::vector<const void*> handles;
    handles.reserve(size_);
    for (uintptr_t slot : slots_) {
      if (slot > kErased) handles.push_back(reinterpret_cast<const void*>(slot));
    }
    return handles;
  }

 private:
  // Handles are aligned addresses, so 0 and 1 never occur as keys.
  static constexpr uintptr_t kEmpty = 0;
  static constexpr uintptr_t kErased = 1;
  static constexpr std::size_t kMinSlots = 64;

  std::size_t Home(uintptr_t key) const {
    return static_cast<std::size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
  }

  // Re-inserts every handle into `count` slots (a power of two), dropping
  // the marks of erased ones.
  void Rebuild(std::size_t count) {
    if (count < kMinSlots) count = kMinSlots;
    std::vector<uintptr_t> old;
    old.swap(slots_);
    slots_.assign(count, kEmpty);
    mask_ = count - 1;
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < count) ++bits;
    shift_ = 64 - bits;
    size_ = used_ = 0;
    for (uintptr_t slot : old) {
      if (slot > kErased) Insert(reinterpret_cast<const void*>(slot));
    }
  }

  std::vector<uintptr_t> slots_;
  std::size_t mask_ = 0;
  unsigned shift_ = 0;
  std::size_t size_ = 0;  // handles
  std::size_t used_ = 0;  // handles and erased marks
};

}  // namespace oskhost

#endif  // OSKHOST_HANDLE_SET_H
