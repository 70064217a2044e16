// The application: built from the builder's plugins and the context, then run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/app_paths.hpp"
#include "framework/context.hpp"
#include "framework/dispatch.hpp"
#include "framework/plugin.hpp"
#include "framework/runtime.hpp"
#include "framework/state_registry.hpp"

namespace velmora::framework {

class App;

// Called once when the event loop starts, after the windows exist.
using SetupHook = std::function<std::optional<std::string>(App&)>;

enum class RunEvent { Ready, ExitRequested, Exit };
// Told of the loop's events; an empty callback refuses nothing.
using RunEventCallback = std::function<void(const AppHandle&, RunEvent)>;

// Everything the running application shares between the main thread and the workers.
class AppCore {
 public:
  // Starts the runtime's workers; throws std::system_error when one cannot be started.
  AppCore(AppContext context, std::vector<Plugin> plugins, SetupHook setup, const ThreadStarter& start_thread);

  const AppContext& context() const { return context_; }
  const AppPaths& paths() const { return paths_; }
  StateRegistry& state() { return state_; }
  Runtime& runtime() { return runtime_; }
  const std::vector<Plugin>& plugins() const { return plugins_; }
  SetupHook& setup_hook() { return setup_; }

  void add_exit_hook(std::function<void()> hook);
  void run_exit_hooks();

 private:
  AppContext context_;
  AppPaths paths_;
  StateRegistry state_;
  Runtime runtime_;
  std::vector<Plugin> plugins_;
  SetupHook setup_;
  std::mutex exit_mutex_;
  std::vector<std::function<void()>> exit_hooks_;
};

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  AppHandle handle() const { return AppHandle(core_); }
  const AppContext& context() const { return core_->context(); }
  const AppPaths& paths() const { return core_->paths(); }

  // Every page script the plugins install, in registration order.
  std::vector<std::string> page_scripts() const;

  // Routes one bridge call through the permission check to its plugin.
  void dispatch(CommandCall call) const;

  // The Ready steps after window creation: the asset source's set-up, then the setup hook.
  std::optional<std::string> finish_ready();

  // Ends the process after a clean exit: exit hooks first, then the status.
  [[noreturn]] void exit(int status);

  // Records the calling thread as the main thread and enters the window event loop on it.
  [[noreturn]] void run(RunEventCallback callback);

  std::thread::id main_thread() const { return main_thread_; }

 private:
  std::shared_ptr<AppCore> core_;
  std::thread::id main_thread_;
};

class AppBuilder {
 public:
  AppBuilder& plugin(Plugin plugin);
  AppBuilder& setup(SetupHook hook);
  // How the runtime starts its threads; the system's own unless told otherwise.
  AppBuilder& runtime_threads(ThreadStarter start);

  // Starts the runtime, then initialises the plugins in registration order and stops at the first
  // that fails (returns an error or throws); the error names that plugin and its reason.
  std::variant<App, std::string> build(AppContext context) &&;

 private:
  std::vector<Plugin> plugins_;
  SetupHook setup_;
  ThreadStarter start_thread_ = start_system_thread;
};

}  // namespace velmora::framework
