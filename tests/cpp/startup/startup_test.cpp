// Start-up: registration and build order, the context thread, and every fatal path's message and
// exit status.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/assets/embedded_asset_data.hpp"
#include "src/context.hpp"
#include "src/run.hpp"
#include "tests/cpp/support/private_display.hpp"
#include "tests/cpp/support/test_app.hpp"

namespace velmora {
namespace {

using framework::Plugin;
using framework::PluginBuilder;

// A plugin whose setup writes its name to standard error (so a death test can see the order) and
// fails when asked to.
Plugin noisy_plugin(std::string name, bool fails = false) {
  PluginBuilder builder(name);
  builder.setup([name, fails](const framework::AppHandle&) -> std::optional<std::string> {
    fprintf(stderr, "init %s\n", name.c_str());
    if (fails) return "boom";
    return std::nullopt;
  });
  return std::move(builder).build();
}

TEST(Startup, RegistersTheThreePluginsInOrder) {
  std::vector<std::string> names;
  for (const auto& plugin : default_plugins()) names.push_back(plugin.name);
  EXPECT_EQ(names, (std::vector<std::string>{"http", "opener", "health-connect"}));
}

TEST(Startup, BuildInitialisesPluginsInOrderAndStopsAtTheFirstFailure) {
  std::vector<std::string> initialised;
  auto recorder = [&](std::string name, bool fails) {
    PluginBuilder builder(name);
    builder.setup([&initialised, name, fails](const framework::AppHandle&) -> std::optional<std::string> {
      initialised.push_back(name);
      if (fails) return "no luck";
      return std::nullopt;
    });
    return std::move(builder).build();
  };
  const testing::PrivateXdgHomes homes;
  framework::AppBuilder builder;
  builder.plugin(recorder("first", false)).plugin(recorder("second", true)).plugin(recorder("third", false));
  auto built = std::move(builder).build(testing::test_context());

  ASSERT_TRUE(std::holds_alternative<std::string>(built));
  EXPECT_EQ(std::get<std::string>(built), "plugin second failed to initialize: no luck");
  EXPECT_EQ(initialised, (std::vector<std::string>{"first", "second"}));
}

TEST(Startup, ReservedPluginNameIsFatal) {
  EXPECT_EXIT(PluginBuilder("core").build(), ::testing::ExitedWithCode(101),
              "^valid plugin: plugin name `core` is reserved\n$");
}

TEST(Startup, FailingPluginStopsTheProgramWith101) {
  StartupParts parts;
  parts.plugins = [] {
    std::vector<Plugin> plugins;
    plugins.push_back(noisy_plugin("a"));
    plugins.push_back(noisy_plugin("b", true));
    plugins.push_back(noisy_plugin("c"));
    return plugins;
  };
  EXPECT_EXIT(run_with(parts), ::testing::ExitedWithCode(101),
              "^init a\ninit b\nfailed to run the application: plugin b failed to initialize: boom\n$");
}

TEST(Startup, FailingContextBuildWritesTheContextLineAndExits101) {
  StartupParts parts;
  parts.build_context = [](framework::AssetTable) -> framework::AppContext {
    throw framework::FatalError("context exploded");
  };
  EXPECT_EXIT(run_with(parts), ::testing::ExitedWithCode(101),
              "context exploded\nfailed to create the generated application context\n$");
}

TEST(Startup, ThreadThatCannotBeCreatedIsFatal) {
  StartupParts parts;
  parts.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  EXPECT_EXIT(run_with(parts), ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$");
}

// Starts threads as the system does, except the `refused`th, which the system has no room for.
framework::ThreadStarter refusing_thread(int refused) {
  return [started = std::make_shared<int>(0), refused](std::function<void()> body) {
    if (++*started == refused) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
}

Plugin plugin_whose_setup_throws() {
  PluginBuilder builder("thrower");
  builder.setup([](const framework::AppHandle&) -> std::optional<std::string> { throw std::runtime_error("no jar"); });
  return std::move(builder).build();
}

TEST(Startup, WhatEscapesStartupOrTheBuildEndsWith101AndItsMessage) {
  const struct {
    const char* failure;
    std::function<void(StartupParts&)> arrange;
    const char* message;
  } cases[] = {
      {"a plugin object that cannot be made",
       [](StartupParts& parts) {
         parts.plugins = []() -> std::vector<Plugin> { throw std::runtime_error("no jar"); };
       },
       "^unexpected failure: no jar\n$"},
      {"a plugin's initialisation that throws",
       [](StartupParts& parts) {
         parts.plugins = [] {
           std::vector<Plugin> plugins;
           plugins.push_back(plugin_whose_setup_throws());
           return plugins;
         };
       },
       "^failed to run the application: plugin thrower failed to initialize: no jar\n$"},
      {"a worker thread of the runtime that cannot be created",
       [](StartupParts& parts) { parts.start_runtime_thread = refusing_thread(2); },
       "^failed to run the application: unable to create a worker thread of the runtime: "
       "Resource temporarily unavailable\n$"},
  };
  const testing::PrivateXdgHomes homes;
  for (const auto& c : cases) {
    StartupParts parts;
    c.arrange(parts);
    EXPECT_EXIT(run_with(parts), ::testing::ExitedWithCode(101), c.message) << c.failure;
  }
}

// The context without its windows, so that the loop goes straight on to the setup hook.
framework::AppContext windowless_context(framework::AssetTable assets) {
  auto context = inner(assets);
  context.config.windows.clear();
  return context;
}

TEST(Startup, SetupHookThatFailsWhenTheLoopStartsIsFatal) {
  const struct {
    const char* failure;
    framework::SetupHook hook;
    const char* message;
  } cases[] = {
      {"reports an error", [](framework::App&) -> std::optional<std::string> { return "no luck"; },
       "Failed to setup app: no luck\n$"},
      {"throws", [](framework::App&) -> std::optional<std::string> { throw std::runtime_error("thrown"); },
       "Failed to setup app: thrown\n$"},
  };
  const testing::PrivateDisplay display;
  const testing::PrivateXdgHomes homes;
  for (const auto& c : cases) {
    StartupParts parts;
    parts.build_context = windowless_context;
    parts.setup = c.hook;
    EXPECT_EXIT(run_with(parts), ::testing::ExitedWithCode(101), c.message) << c.failure;
  }
}

TEST(Startup, WindowThatCannotBeCreatedIsFatal) {
  const testing::PrivateXdgHomes homes;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(101), "^Failed to setup app: ");
}

TEST(ContextThread, HasAnEightMebibyteStackAndItsName) {
  std::size_t stack_size = 0;
  std::string thread_name;
  const ThreadCreator spy = [&](pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    pthread_attr_getstacksize(attr, &stack_size);
    return pthread_create(thread, attr, start, arg);
  };
  const ContextBuilder build = [&](framework::AssetTable assets) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
    return inner(assets);
  };
  const auto context = build_context_on_thread(framework::AssetTable(embedded_asset_data()), build, spy);

  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(thread_name, kContextThreadName);
  EXPECT_EQ(context.config.product_name, "velmora");
}

TEST(Context, TwoStartsYieldEqualContexts) {
  const framework::AssetTable assets(embedded_asset_data());
  EXPECT_EQ(inner(assets), inner(assets));
}

TEST(Context, DescribesTheApplicationAndItsWindow) {
  const auto context = inner(framework::AssetTable(embedded_asset_data()));
  EXPECT_EQ(context.package_info.version, (framework::SemVer{0, 2, 8, "", ""}));
  EXPECT_EQ(context.package_info.version.to_string(), "0.2.8");
  EXPECT_EQ(context.package_info.name, "velmora");
  EXPECT_EQ(context.package_info.crate_name, "app");
  EXPECT_EQ(context.config.identifier, "com.quorrinstudio.velmora");

  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& window = context.config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Velmora");
  EXPECT_EQ(window.width, 1120.0);
  EXPECT_EQ(window.height, 780.0);
  EXPECT_EQ(window.min_width, 360.0);
  EXPECT_EQ(window.min_height, 600.0);
  EXPECT_FALSE(window.max_width || window.max_height);

  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  EXPECT_FALSE(context.config.security.csp.has_value());
}

}  // namespace
}  // namespace velmora
