#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/scene/ref.h"

namespace platform {

/// Identifies a listener joined as a plain callback, for Leave.
using ListenerId = std::uint64_t;

/// A multicast list of callbacks with a fixed argument list. Listeners are called in joining
/// order, synchronously, inside Raise. A raise works on a snapshot of the list, so a listener may
/// leave or join during it (the change applies from the next raise). Joining and leaving allocate;
/// raising does not.
///
/// A listener joined with an owner (a component's member function, or a callback joined with a
/// Tracked owner) is skipped once the owner is destroyed, so a long-lived event (a setting's,
/// the game controller's) never calls into a dead component; the event's next join or leave
/// drops it, so such an event does not grow with every component that ever listened.
///
/// When a listener must leave:
/// - when it is to stop listening while its owner lives on (a wizard step that is answered, the
///   race's gate once passed): Leave with the same pair, or with the id Join returned;
/// - a callback joined without an owner: before anything it captures is gone, unless it lives as
///   long as the event.
/// A component need not leave the events it joined with itself as owner when it is destroyed.
template <typename... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;

  /// Joins a member function of an object; Leave with the same pair removes it.
  template <typename T>
  void Join(T* target, void (T::*method)(Args...)) {
    Entry entry = MakeEntry(target, method);
    entry.callback = [target, method](Args... args) { (target->*method)(args...); };
    Append(std::move(entry));
  }

  /// Joins a callback; the returned id leaves it again.
  ListenerId Join(Callback callback) { return Join(static_cast<const Tracked*>(nullptr), std::move(callback)); }

  /// Joins a callback that belongs to an owner: skipped once the owner is destroyed.
  ListenerId Join(const Tracked* owner, Callback callback) {
    Entry entry;
    entry.id = ++nextId_;
    if (owner) {
      entry.life = owner->LifeToken();
      entry.hasOwner = true;
    }
    entry.callback = std::move(callback);
    const ListenerId id = entry.id;
    Append(std::move(entry));
    return id;
  }

  /// Removes the last joining of this member function of this object; nothing if absent.
  template <typename T>
  void Leave(T* target, void (T::*method)(Args...)) {
    const Entry key = MakeEntry(target, method);
    RemoveLast([&](const Entry& e) { return e.target == key.target && e.method == key.method; });
  }

  void Leave(ListenerId id) {
    RemoveLast([&](const Entry& e) { return e.id == id && id != 0; });
  }

  /// Calls every listener in joining order.
  void Raise(Args... args) const {
    const std::shared_ptr<const std::vector<Entry>> snapshot = entries_;
    if (!snapshot) return;
    for (const Entry& entry : *snapshot) {
      if (Live(entry)) entry.callback(args...);
    }
  }

  /// Some listener would be called: joined, not left, its owner (if any) alive.
  bool HasListeners() const { return ListenerCount() > 0; }
  /// The listeners a raise would call.
  std::size_t ListenerCount() const {
    if (!entries_) return 0;
    std::size_t live = 0;
    for (const Entry& entry : *entries_) live += Live(entry) ? 1 : 0;
    return live;
  }
  /// The entries kept, those of owners destroyed since the last join or leave included.
  std::size_t HeldCount() const { return entries_ ? entries_->size() : 0; }
  void Clear() { entries_.reset(); }

 private:
  using MethodKey = std::array<unsigned char, 2 * sizeof(void*)>;
  struct Entry {
    const void* target = nullptr;
    MethodKey method{};
    ListenerId id = 0;
    bool hasOwner = false;
    std::weak_ptr<const void> life;
    Callback callback;
  };

  template <typename T>
  static Entry MakeEntry(T* target, void (T::*method)(Args...)) {
    static_assert(sizeof(method) <= sizeof(MethodKey));
    Entry entry;
    entry.target = target;
    std::memcpy(entry.method.data(), &method, sizeof(method));
    if constexpr (std::is_base_of_v<Tracked, T>) {
      entry.life = static_cast<const Tracked*>(target)->LifeToken();
      entry.hasOwner = true;
    }
    return entry;
  }

  static bool Live(const Entry& entry) { return !entry.hasOwner || !entry.life.expired(); }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// A fresh copy of the list for a change: without the entry at `skip`, nor the listeners
  /// whose owner is gone.
  std::shared_ptr<std::vector<Entry>> LiveCopy(std::size_t skip = kNone) const {
    auto next = std::make_shared<std::vector<Entry>>();
    if (!entries_) return next;
    next->reserve(entries_->size() + 1);
    for (std::size_t i = 0; i < entries_->size(); ++i) {
      if (i != skip && Live((*entries_)[i])) next->push_back((*entries_)[i]);
    }
    return next;
  }

  void Append(Entry entry) {
    auto next = LiveCopy();
    next->push_back(std::move(entry));
    entries_ = std::move(next);
  }

  /// Removes the last live entry that matches; a dead one of the same address is a former
  /// owner's, not the caller's.
  template <typename Match>
  void RemoveLast(Match match) {
    if (!entries_) return;
    for (std::size_t i = entries_->size(); i-- > 0;) {
      const Entry& entry = (*entries_)[i];
      if (Live(entry) && match(entry)) {
        entries_ = LiveCopy(i);
        return;
      }
    }
  }

  std::shared_ptr<const std::vector<Entry>> entries_;
  ListenerId nextId_ = 0;
};

}  // namespace platform
