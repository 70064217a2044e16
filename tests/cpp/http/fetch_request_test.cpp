// Reading fetch's arguments: the host's texts for arguments of the wrong shape, and the web's
// fetch refusals for requests that are not valid HTTP.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "plugins/http/fetch_request.hpp"

namespace velmora::plugins::http {
namespace {

using nlohmann::json;

// The arguments are wrapped as the command "fetch", so the reader's error texts name that command.
FetchRequest read(const json& args) { return read_fetch_request(framework::CommandArgs("fetch", framework::InvokeArgs(args))); }

// Gives the text of whatever the reader throws, or "(accepted)" when it throws nothing, so both
// outcomes can be compared as strings.
std::string refusal(const framework::InvokeArgs& args) {
  try {
    read_fetch_request(framework::CommandArgs("fetch", args));
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "(accepted)";
}

// [[name, value], ...], as the page sends headers.
json pairs(std::vector<std::pair<std::string, std::string>> headers) { return json(std::move(headers)); }

json request_with(const std::string& key, json value) {
  // A valid GET with no headers and a null body; the one key given is then replaced, so each case
  // changes a single argument.
  json args = {{"method", "GET"}, {"url", "https://api.velmora.example/"}, {"headers", json::array()}, {"body", nullptr}};
  args[key] = std::move(value);
  return args;
}

TEST(FetchRequest, ReadsTheFourArguments) {
  // The lowercase "post" is upper-cased. Header values lose surrounding spaces and tabs, and an
  // all-blank value becomes empty. Header names are kept as sent.
  const auto request = read({{"method", "post"},
                             {"url", "https://api.velmora.example/api/sleep"},
                             {"headers", pairs({{"Authorization", "Bearer t"}, {"X-Empty", "  "}, {"X-Trim", " \tv\t "}})},
                             {"body", "{\"a\":1}"}});
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://api.velmora.example/api/sleep");
  EXPECT_EQ(request.headers, (HeaderList{{"Authorization", "Bearer t"}, {"X-Empty", ""}, {"X-Trim", "v"}}));
  EXPECT_EQ(request.body, "{\"a\":1}");
  EXPECT_EQ(read(request_with("method", "PATCH")).method, "PATCH");  // not one the web upper-cases
  // A lowercase method that is not upper-cased stays exactly as sent.
  EXPECT_EQ(read(request_with("method", "patch")).method, "patch");
  // A null body reads as having no body at all.
  EXPECT_FALSE(read(request_with("body", nullptr)).body);
}

// The reader's texts themselves are the framework's (command_args_test); these show fetch's use.
TEST(FetchRequest, ArgumentsOfTheWrongShapeGetTheHostsTexts) {
  EXPECT_EQ(refusal(json{{"method", "GET"}, {"headers", json::array()}}),
            "invalid args `url` for command `fetch`: command fetch missing required key url");
  // A bytes payload instead of JSON is refused at the first key read, method.
  EXPECT_EQ(refusal(framework::Bytes{1, 2}),
            "invalid args `method` for command `fetch`: command fetch expected a value for key method but the IPC "
            "call used a bytes payload");
  EXPECT_EQ(refusal(request_with("headers", "x")),
            "invalid args `headers` for command `fetch`: invalid type: string \"x\", expected a sequence");
  EXPECT_EQ(refusal(request_with("headers", json::array({json::array({"a"})}))),
            "invalid args `headers` for command `fetch`: invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(refusal(request_with("body", true)),
            "invalid args `body` for command `fetch`: invalid type: boolean `true`, expected a string");
}

TEST(FetchRequest, RefusesWhatTheWebsFetchRefuses) {
  // The method must be a valid token, and "connect" is unsupported in any case. GET cannot carry a
  // body, and a header name may not contain a space.
  EXPECT_EQ(refusal(request_with("method", "GE T")), "'GE T' is not a valid HTTP method");
  EXPECT_EQ(refusal(request_with("method", "connect")), "'connect' HTTP method is unsupported");
  EXPECT_EQ(refusal(request_with("body", "x")), "Request with GET/HEAD method cannot have body.");
  EXPECT_EQ(refusal(request_with("headers", pairs({{"Bad Name", "v"}}))), "invalid header name: 'Bad Name'");
}

TEST(FetchRequest, AHeaderValueThatWouldStartAnotherLineIsRefusedWithoutQuotingIt) {
  // CR, LF and NUL in a value are all refused. The NUL case is built with an explicit length of 8,
  // so the byte is kept in the string.
  for (const std::string& value :
       {std::string("Bearer secret\r\nHost: evil.example"), std::string("secret\nX: y"), std::string("secret\0x", 8)}) {
    const std::string text = refusal(request_with("headers", pairs({{"Authorization", value}})));
    EXPECT_EQ(text, "invalid value for header 'Authorization'");
    // The message names the header but never its value, so a credential in the value never reaches
    // error texts.
    EXPECT_EQ(text.find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::plugins::http
