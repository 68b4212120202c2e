// The frame of a class operation that may run host code: a comparer's
// Compare, an iterator's or container's methods, or the destructor of a
// value the instance lets go. Such code may call back into the same
// instance, or drop the program's last reference to it. While a frame lives
// the instance counts as busy, so the class can ignore the changes that code
// asks for, and the outermost frame on an instance holds a reference to it:
// an instance that code drops dies when its outermost operation has ended,
// never under it. Frames nest like the calls that make them (host code run
// by one operation may start another, on this instance or another one).
#ifndef OSK_GUARDED_OPERATION_H
#define OSK_GUARDED_OPERATION_H

#include "PluginMain.h"

namespace osk {

class GuardedOperation {
 public:
  // What an operation lets host code that it runs do to the same instance.
  enum Rule : unsigned char {
    kIgnoresChanges,  // changes asked for meanwhile are ignored; reads are answered
    kAllowsChanges,   // the class copes with changes itself
  };
  // Destructors: the instance's count is already zero, so it is marked busy
  // but not held (a lock would bring it back to life only to kill it again).
  struct DyingInstance {};

  explicit GuardedOperation(REALobject instance, Rule rule = kIgnoresChanges) : GuardedOperation(instance, rule, true) {}
  GuardedOperation(DyingInstance, REALobject instance, Rule rule = kIgnoresChanges)
      : GuardedOperation(instance, rule, false) {}

  // The frame is unlinked before the reference goes, so the destructor that
  // the release may run finds no operation in progress on its instance.
  ~GuardedOperation() {
    Innermost() = frame_.outer;
    if (holds_) REALUnlockObject(frame_.instance);
  }
  GuardedOperation(const GuardedOperation&) = delete;
  GuardedOperation& operator=(const GuardedOperation&) = delete;

  // Whether an operation on the same instance that ignores changes was in
  // progress when this one started: a change should then do nothing.
  bool ChangesIgnored() const { return ignored_; }

  // The same question for an operation that runs no host code and so takes
  // no frame of its own.
  static bool ChangesIgnoredOn(REALobject instance) {
    for (const Frame* frame = Innermost(); frame != nullptr; frame = frame->outer) {
      if (frame->instance == instance && frame->rule == kIgnoresChanges) return true;
    }
    return false;
  }

 private:
  struct Frame {
    REALobject instance;
    Rule rule;
    const Frame* outer;
  };

  GuardedOperation(REALobject instance, Rule rule, bool alive) : frame_{instance, rule, Innermost()} {
    bool nested = false;
    for (const Frame* frame = frame_.outer; frame != nullptr; frame = frame->outer) {
      if (frame->instance != instance) continue;
      nested = true;
      if (frame->rule == kIgnoresChanges) {
        ignored_ = true;
        break;
      }
    }
    Innermost() = &frame_;
    holds_ = alive && !nested;
    if (holds_) REALLockObject(instance);
  }

  // Operations in progress in this plug-in, innermost first. Calls arrive on
  // the host's one thread, so one list serves.
  static const Frame*& Innermost() {
    static const Frame* innermost = nullptr;
    return innermost;
  }

  Frame frame_;
  bool ignored_ = false;
  bool holds_ = false;
};

}  // namespace osk

#endif  // OSK_GUARDED_OPERATION_H
