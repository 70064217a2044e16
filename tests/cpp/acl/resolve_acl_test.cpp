// Runs the build-time resolver on small configurations: it must fail loudly, and write nothing,
// on every inconsistency. On config/ itself it must write what the program was built from.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/cpp/support/temporary_folder.hpp"
#include "velmora/build_settings.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Exit status of the resolver (-1 if it could not be started or did not exit normally) and
// everything it wrote to standard output and error.
struct GeneratorRun {
  int status;
  std::string output;
};

// The first line where two texts differ, both sides shown; empty when they are equal.
std::string first_difference(const std::string& resolved, const std::string& compiled_in) {
  std::istringstream left(resolved);
  std::istringstream right(compiled_in);
  std::string left_line;
  std::string right_line;
  for (int line = 1;; ++line) {
    const bool has_left = static_cast<bool>(std::getline(left, left_line));
    const bool has_right = static_cast<bool>(std::getline(right, right_line));
    if (!has_left && !has_right) {
      return "";
    }
    if (has_left != has_right || left_line != right_line) {
      return "line " + std::to_string(line) + "\n  resolved now: " + (has_left ? left_line : "(end)") +
             "\n  compiled in:  " + (has_right ? right_line : "(end)");
    }
  }
}

// Each test gets a fresh temporary folder holding config/manifests and config/capabilities, the
// layout the resolver reads, with its output file tables.cpp beside them.
class ResolveAcl : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "config" / "manifests");
    fs::create_directories(dir_ / "config" / "capabilities");
  }

  // One command with an allow/deny pair, and only allow-ping in the default set, so a correct
  // resolution grants ping and denies nothing.
  static json demo_manifest() {
    return json::parse(R"({
      "key": "demo", "commands": ["ping"],
      "default": {"description": "", "permissions": ["allow-ping"]},
      "permissions": [
        {"identifier": "allow-ping", "commands": {"allow": ["ping"]}},
        {"identifier": "deny-ping", "commands": {"deny": ["ping"]}}
      ]})");
  }
  // The URL uses the $API_HOST placeholder, which the resolver replaces with the host given on its
  // command line.
  static json app_capability() {
    return json::parse(R"({
      "identifier": "app", "local": true, "windows": ["main"],
      "permissions": [{"identifier": "demo:default", "allow": [{"url": "https://$API_HOST/*"}]}]})");
  }

  // Rewrites both files on every call, so each case of a table test starts from its own
  // configuration in the same folder; the sign-in host is fixed.
  GeneratorRun resolve(const json& manifest, const json& capability, const std::string& api_host = "api.test:8443") {
    std::ofstream(dir_ / "config" / "manifests" / "demo.json") << manifest.dump();
    std::ofstream(dir_ / "config" / "capabilities" / "app.json") << capability.dump();
    return run_resolver(dir_ / "config", api_host, "signin.test");
  }

  GeneratorRun run_resolver(const fs::path& config, std::string_view api_host, std::string_view signin_host) {
    // Each argument is wrapped in single quotes for the shell, and 2>&1 merges the resolver's
    // error messages into the captured output.
    const std::string command = std::string("'") + VELMORA_RESOLVE_ACL + "' '" + config.string() + "' '" +
                                std::string(api_host) + "' '" + std::string(signin_host) + "' '" + output().string() +
                                "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    GeneratorRun run{-1, ""};
    if (pipe == nullptr) {
      return run;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      run.output += buffer;
    }
    const int status = pclose(pipe);
    // pclose returns the raw wait status; only a normal exit yields its code, and anything else,
    // such as death by a signal, becomes -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  fs::path output() const { return dir_ / "tables.cpp"; }

  std::string generated() const { return contents(output()); }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  const velmora::testing::TemporaryFolder folder_{"velmora-resolve-acl-"};
  // Declared after folder_, so the folder exists before its path is read; member order matters
  // here.
  const fs::path dir_ = folder_.path();
};

TEST_F(ResolveAcl, ResolvesAConsistentConfiguration) {
  const GeneratorRun run = resolve(demo_manifest(), app_capability());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string source = generated();
  // Expects the demo grant for window main with command-scope id 1, the placeholder replaced by
  // the host with its port, and no denied_commands entry at all.
  EXPECT_NE(source.find(R"(add_grant(tables.allowed_commands, "plugin:demo|ping", {"main"}, {}, std::uint64_t{1});)"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find(R"(scope_values({"https://api.test:8443/*"}))"), std::string::npos) << source;
  EXPECT_EQ(source.find("denied_commands,"), std::string::npos) << source;
}

// The program carries the tables that config/ resolves to now: a build that missed a change of
// config/, or a resolver whose output varies from run to run, shows here.
TEST_F(ResolveAcl, CompiledInTablesAreWhatConfigResolvesTo) {
  const GeneratorRun run =
      run_resolver(VELMORA_ACL_CONFIG_DIR, velmora::build_settings::api_host, velmora::build_settings::signin_host);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string compiled_in = contents(VELMORA_ACL_GENERATED);
  // Keeps the comparison from passing vacuously, since two empty texts have no difference.
  ASSERT_FALSE(compiled_in.empty());
  EXPECT_EQ(first_difference(generated(), compiled_in), "");
}

TEST_F(ResolveAcl, RefusesInconsistentConfigurations) {
  struct Case {
    const char* name;
    std::function<void(json& manifest, json& capability)> change;
    std::string api_host;
    std::string message;
  };
  // Each case changes a fresh copy of the manifest or capability, or only the host, and names a
  // fragment of the expected message; the last three keep the configuration valid and fail on the
  // host alone.
  const std::vector<Case> cases = {
      {"unknown permission", [](json&, json& c) { c["permissions"].push_back("demo:allow-pong"); }, "api.test",
       R"(unknown permission "demo:allow-pong")"},
      {"unknown manifest", [](json&, json& c) { c["permissions"].push_back("nowhere:default"); }, "api.test",
       R"(no manifest "nowhere")"},
      {"default set names a missing permission",
       [](json& m, json&) { m["default"]["permissions"].push_back("allow-pong"); }, "api.test",
       R"(unknown permission "demo:allow-pong")"},
      {"command outside the manifest",
       [](json& m, json&) { m["permissions"][0]["commands"]["allow"] = json::array({"pong"}); }, "api.test",
       R"(names command "pong", which the manifest does not declare)"},
      {"permission naming no command",
       [](json& m, json&) { m["permissions"].push_back(json{{"identifier", "allow-nothing"}}); }, "api.test",
       "names no command and carries no scope"},
      {"name not matching its command",
       [](json& m, json&) {
         // Declaring pong makes the allow list legal, so the only inconsistency left is allow-ping
         // naming a command other than ping.
         m["commands"].push_back("pong");
         m["permissions"][0]["commands"]["allow"] = json::array({"pong"});
       },
       "api.test", "must be named allow-/deny- after its one command"},
      {"misspelt field", [](json& m, json&) { m["permissions"][1]["comands"] = m["permissions"][1]["commands"]; },
       "api.test", R"(unknown field "comands")"},
      {"unknown placeholder",
       [](json&, json& c) { c["permissions"][0]["allow"][0]["url"] = "https://$OTHER_HOST/*"; }, "api.test",
       R"(unknown placeholder "$OTHER_HOST")"},
      {"remote capability", [](json&, json& c) { c["local"] = false; }, "api.test", "only local capabilities"},
      {"host with a path", [](json&, json&) {}, "api.test/x", "must be host[:port]"},
      {"host with a wildcard", [](json&, json&) {}, "*.test", "must be host[:port]"},
      {"empty port", [](json&, json&) {}, "api.test:", "must be host[:port]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json manifest = demo_manifest();
    json capability = app_capability();
    c.change(manifest, capability);
    const GeneratorRun run = resolve(manifest, capability, c.api_host);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("resolve_acl: error: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // A refused configuration must leave no output file; since every case fails, a file here can
    // only come from the case just run.
    EXPECT_FALSE(fs::exists(output()));
  }
}

}  // namespace
