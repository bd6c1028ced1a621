#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/ref.h"

namespace platform {

/// Identifies a listener joined as a plain callback, for Leave.
using ListenerId = std::uint64_t;

/// A multicast list of callbacks with a fixed argument list. Listeners are called in joining
/// order, synchronously, inside Raise. A raise works on a snapshot of the list, so a listener may
/// leave or join during it (the change applies from the next raise). Joining and leaving allocate;
/// raising does not.
///
/// A listener joined with an owner (a component or any Tracked object) is skipped once the owner
/// is destroyed, so a static event never calls into a dead component.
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
      if (entry.hasOwner && entry.life.expired()) continue;
      entry.callback(args...);
    }
  }

  bool HasListeners() const { return entries_ && !entries_->empty(); }
  std::size_t ListenerCount() const { return entries_ ? entries_->size() : 0; }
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

  void Append(Entry entry) {
    auto next = entries_ ? std::make_shared<std::vector<Entry>>(*entries_)
                         : std::make_shared<std::vector<Entry>>();
    next->push_back(std::move(entry));
    entries_ = std::move(next);
  }

  template <typename Match>
  void RemoveLast(Match match) {
    if (!entries_) return;
    for (std::size_t i = entries_->size(); i-- > 0;) {
      if (match((*entries_)[i])) {
        auto next = std::make_shared<std::vector<Entry>>(*entries_);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        entries_ = std::move(next);
        return;
      }
    }
  }

  std::shared_ptr<const std::vector<Entry>> entries_;
  ListenerId nextId_ = 0;
};

}  // namespace platform
