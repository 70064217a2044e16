// The application's state registry: at most one value per type, found by type from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "framework/fatal.hpp"

namespace velmora::framework {

class StateRegistry {
 public:
  // Registers `value` under its type. A second value of a registered type is refused (false) and
  // the first one is kept.
  template <class T>
  bool manage(T value) {
    std::scoped_lock lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = std::make_shared<T>(std::move(value));
    return inserted;
  }

  // The registered value of type T, or null.
  template <class T>
  T* try_get() const {
    std::scoped_lock lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The registered value of type T; asking before it was registered is a programming error.
  template <class T>
  T& get() const {
    if (T* value = try_get<T>()) return *value;
    die(std::string("state requested before it was registered: ") + typeid(T).name());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace velmora::framework
