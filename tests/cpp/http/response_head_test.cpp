// Gathering a response's status text and fields from libcurl's header lines.
#include <gtest/gtest.h>

#include <initializer_list>

#include "plugins/http/response_head.hpp"

namespace velmora::plugins::http {
namespace {

ResponseHead head_of(std::initializer_list<const char*> lines) {
  ResponseHead head;
  for (const char* line : lines) head.add_line(line);
  return head;
}

TEST(ResponseHead, KeepsFieldsInOrderWithRepeats) {
  const auto head = head_of({"HTTP/1.1 200 Very Fine\r\n", "X-B: 1\r\n", "x-a:2\r\n", "X-B:  3 \r\n",
                             "Set-Cookie: a=1\r\n", "\r\n"});
  EXPECT_EQ(head.status_text(), "Very Fine");
  EXPECT_EQ(head.headers(), (HeaderList{{"X-B", "1"}, {"x-a", "2"}, {"X-B", "3"}, {"Set-Cookie", "a=1"}}));
  EXPECT_EQ(head.first("x-b"), "1");
  EXPECT_FALSE(head.has("Location"));
}

TEST(ResponseHead, TheFinalResponseReplacesAnInterimOne) {
  const auto head = head_of({"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n", "HTTP/1.1 201 Created\r\n",
                             "Location: /x\r\n", "\r\n"});
  EXPECT_EQ(head.status_text(), "Created");
  EXPECT_EQ(head.headers(), (HeaderList{{"Location", "/x"}}));
}

TEST(ResponseHead, TrailersAreNoHeadersAndHttp2HasNoReasonPhrase) {
  const auto head = head_of({"HTTP/2 204 \r\n", "date: today\r\n", "\r\n", "x-trailer: late\r\n", "\r\n"});
  EXPECT_EQ(head.status_text(), "");
  EXPECT_EQ(head.headers(), (HeaderList{{"date", "today"}}));
}

TEST(ResponseHead, AFoldedLineContinuesTheValue) {
  const auto head = head_of({"HTTP/1.1 200 OK\r\n", "X-Long: one\r\n", "  two\r\n", "\r\n"});
  EXPECT_EQ(head.headers(), (HeaderList{{"X-Long", "one two"}}));
}

}  // namespace
}  // namespace velmora::plugins::http
