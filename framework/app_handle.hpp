// The handle through which plugins and commands reach the running application.
#pragma once

#include <functional>
#include <memory>

namespace velmora::framework {

class AppCore;
class StateRegistry;
class Runtime;
struct AppContext;
struct AppPaths;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  StateRegistry& state() const;
  Runtime& runtime() const;
  const AppContext& context() const;
  const AppPaths& paths() const;

  // Runs `hook` on a clean exit, before the process ends (hooks run in registration order).
  void on_exit(std::function<void()> hook) const;

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace velmora::framework
