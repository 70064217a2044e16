/*
 * Runs the embed-assets tool, found at EMBED_ASSETS_TOOL, as a shell command over a temporary dist
 * folder of generated files. Each run reports the exit status, the text written to standard error
 * and whether the output file exists. A set of five scripts with one file per view succeeds. A
 * doubled index script, a missing one or an empty folder must exit with status 1, print a matching
 * message and write no output file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

#include "tests/cpp/support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;

// One script per expected name. The tool needs each of these names exactly once under assets/.
const std::vector<std::string> complete_scripts{
    "assets/SleepListView-a.js", "assets/SleepDetailView-b.js", "assets/SleepNewView-c.js",
    "assets/SleepEditView-d.js", "assets/index-e.js",
};

struct ToolRun {
    int exit_status;
    std::string error_output;
    bool wrote_output;
};

// Each case gets its own temporary folder named after it. Each file holds "content of <path>" and
// a newline, so no two files have the same bytes.
ToolRun run_tool(const std::string& case_name, const std::vector<std::string>& files) {
    const velmora::testing::TemporaryFolder root("velmora-embed-assets-" + case_name + "-");
    const fs::path dist = root.path() / "dist";
    fs::create_directories(dist);
    for (const std::string& file : files) {
        fs::create_directories((dist / file).parent_path());
        std::ofstream(dist / file) << "content of " << file << '\n';
    }
    const fs::path output = root.path() / "out.cpp";
    const fs::path errors = root.path() / "stderr.txt";
    // Paths are wrapped in single quotes for the shell, and standard error goes to a file so the
    // test can read it afterwards.
    const std::string command = std::string{"'"} + EMBED_ASSETS_TOOL + "' '" + dist.string() + "' '" +
                                output.string() + "' 2> '" + errors.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream error_stream(errors);
    // A child killed by a signal gives -1, which matches neither 0 nor 1.
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                   std::string(std::istreambuf_iterator<char>(error_stream), std::istreambuf_iterator<char>()),
                   fs::exists(output)};
}

TEST(EmbedAssets, WritesTheTableForACompleteScriptSet) {
    std::vector<std::string> files = complete_scripts;
    files.emplace_back("index.html");
    // A script with a matching name but one folder deeper must not count as a second list-view
    // script, since the run must still succeed.
    files.emplace_back("assets/extra/SleepListView-nested.js");
    const ToolRun run = run_tool("complete", files);
    EXPECT_EQ(run.exit_status, 0) << run.error_output;
    EXPECT_TRUE(run.wrote_output);
}

TEST(EmbedAssets, RefusesAScriptSetItCannotHashInOrder) {
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::string_view message;
    };
    std::vector<std::string> doubled = complete_scripts;
    doubled.emplace_back("assets/index-f.js");
    // Drops index-e.js, then adds near misses that must not stand in for it: a name with no hyphen
    // part, the wrong extension, and a nested folder.
    std::vector<std::string> missing(complete_scripts.begin(), complete_scripts.end() - 1);
    missing.emplace_back("assets/index.js");
    missing.emplace_back("assets/index-e.css");
    missing.emplace_back("assets/nested/index-e.js");
    const std::vector<Case> cases{
        {"doubled", doubled, "more than one script for index"},
        {"missing", missing, "no script /assets/index-*.js"},
        {"empty", {}, "holds no files"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(c.name, c.files);
        EXPECT_EQ(run.exit_status, 1) << c.name;
        EXPECT_NE(run.error_output.find(c.message), std::string::npos) << c.name << ": " << run.error_output;
        // On refusal the tool must leave no partial output file.
        EXPECT_FALSE(run.wrote_output) << c.name;
    }
}

}  // namespace
