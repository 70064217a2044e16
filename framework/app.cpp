/*
 * Holds the shared application core and the steps that create, run and end the application. build
 * constructs an AppCore, which starts the runtime, then runs each plugin's setup through a handle
 * sharing that core and stops at the first failure. App and AppHandle are thin views over the same
 * core, so state, runtime and exit hooks are common to both.
 */
#include "framework/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#ifdef VELMORA_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

#include "framework/backend.hpp"

namespace velmora::framework {

AppCore::AppCore(AppContext context, std::vector<Plugin> plugins, SetupHook setup, const ThreadStarter& start_thread)
    : context_(std::move(context)),
      paths_(AppPaths::for_identifier(context_.config.identifier)),
      runtime_(start_thread),
      plugins_(std::move(plugins)),
      setup_(std::move(setup)) {}

void AppCore::add_exit_hook(std::function<void()> hook) {
  std::scoped_lock lock(exit_mutex_);
  exit_hooks_.push_back(std::move(hook));
}

void AppCore::run_exit_hooks() {
  std::vector<std::function<void()>> hooks;
  {
    std::scoped_lock lock(exit_mutex_);
    // Swapping under the lock and running outside it lets a hook register another hook without
    // deadlocking; such a late hook stays in the list and does not run.
    hooks.swap(exit_hooks_);
  }
  for (auto& hook : hooks) hook();
}

StateRegistry& AppHandle::state() const { return core_->state(); }
Runtime& AppHandle::runtime() const { return core_->runtime(); }
const AppContext& AppHandle::context() const { return core_->context(); }
const AppPaths& AppHandle::paths() const { return core_->paths(); }
void AppHandle::on_exit(std::function<void()> hook) const { core_->add_exit_hook(std::move(hook)); }

std::vector<std::string> App::page_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& plugin : core_->plugins()) {
    scripts.insert(scripts.end(), plugin.page_scripts.begin(), plugin.page_scripts.end());
  }
  return scripts;
}

void App::dispatch(CommandCall call) const {
  dispatch_call(std::move(call), core_->context().permissions, core_->plugins(), handle());
}

std::optional<std::string> App::finish_ready() {
  core_->context().assets.setup();
  // The hook's error text, if any, is returned; with no hook set the Ready steps succeed.
  if (auto& hook = core_->setup_hook()) return hook(*this);
  return std::nullopt;
}

void App::exit(int status) {
  // Hooks run before every stdio stream is flushed, so their output is not lost; _Exit then skips
  // static destructors and atexit handlers.
  core_->run_exit_hooks();
  std::fflush(nullptr);
#ifdef VELMORA_LEAK_CHECK_AT_EXIT
  // A leak found here ends the process with the sanitizer's exit status instead.
  __lsan_do_leak_check();
#endif
  // Worker threads may be parked inside requests that never end; they must not hold up the exit.
  std::_Exit(status);
}

void App::run(RunEventCallback callback) {
  main_thread_ = std::this_thread::get_id();
  backend::run_event_loop(*this, callback);
}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::runtime_threads(ThreadStarter start) {
  start_thread_ = std::move(start);
  return *this;
}

namespace {

std::optional<std::string> initialise(const Plugin& plugin, const AppHandle& handle) {
  try {
    return plugin.setup(handle);
  } catch (const std::exception& error) {
    // An exception from a plugin's setup becomes its error text, so build reports it like a
    // returned error.
    return error.what();
  }
}

}  // namespace

std::variant<App, std::string> AppBuilder::build(AppContext context) && {
  std::shared_ptr<AppCore> core;
  try {
    // A worker that fails to start throws from the core's constructor; its message becomes build's
    // error.
    core = std::make_shared<AppCore>(std::move(context), std::move(plugins_), std::move(setup_), start_thread_);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  const AppHandle handle(core);
  for (const auto& plugin : core->plugins()) {
    // Plugins without a setup function are skipped.
    if (!plugin.setup) continue;
    if (auto error = initialise(plugin, handle)) {
      return "plugin " + plugin.name + " failed to initialize: " + *error;
    }
  }
  return App(std::move(core));
}

}  // namespace velmora::framework
