// Resources the page refers to by number (requests and response bodies). Ids come from one
// counter shared by every table of a client, so a number never names two things at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace velmora::plugins::http {

using ResourceId = std::uint32_t;

class ResourceIds {
 public:
  ResourceId next() { return next_.fetch_add(1); }

 private:
  std::atomic<ResourceId> next_{1};
};

template <class T>
class ResourceTable {
 public:
  explicit ResourceTable(ResourceIds& ids) : ids_(ids) {}

  ResourceId add(T value) {
    const ResourceId id = ids_.next();
    std::scoped_lock lock(mutex_);
    entries_.emplace(id, std::move(value));
    return id;
  }

  // Removes and returns the entry, or nothing when `id` names none.
  std::optional<T> take(ResourceId id) {
    std::scoped_lock lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    T value = std::move(found->second);
    entries_.erase(found);
    return value;
  }

  // Removes and returns the entry if `admits` holds for it, under the table's lock.
  template <class Predicate>
  std::optional<T> take_if(ResourceId id, Predicate&& admits) {
    std::scoped_lock lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end() || !admits(std::as_const(found->second))) return std::nullopt;
    T value = std::move(found->second);
    entries_.erase(found);
    return value;
  }

  // Runs `change` on the entry under the table's lock; false when `id` names none.
  template <class Change>
  bool with(ResourceId id, Change&& change) {
    std::scoped_lock lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return false;
    change(found->second);
    return true;
  }

 private:
  ResourceIds& ids_;
  std::mutex mutex_;
  std::map<ResourceId, T> entries_;
};

}  // namespace velmora::plugins::http
