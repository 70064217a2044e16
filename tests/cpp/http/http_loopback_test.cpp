// The HTTP plugin against a loopback HTTPS server whose certificate comes from a private CA that
// only SSL_CERT_FILE names.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "plugins/http/ascii.hpp"
#include "tests/cpp/http/http_bridge.hpp"
#include "tests/cpp/http/loopback_server.hpp"
#include "tests/cpp/support/temporary_folder.hpp"

namespace velmora::testing {
namespace {

using framework::acl::ScopeValue;
using framework::acl::UrlScope;
using nlohmann::json;
using Kind = RecordedReply::Kind;

constexpr const char* kSecret = "Bearer very-secret-token";

// A port on which nothing listens.
int closed_port() {
  // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads the port
  // back. The socket is closed without ever calling listen, so a later connection to that port
  // finds nothing accepting it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname reads this length as the buffer size and then writes the real address size back
  // into it.
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // sin_port is in network byte order, so ntohs converts it before the port is turned into a URL.
  return ntohs(address.sin_port);
}

// Waits for `condition`, checking it again and again; false when it never came true.
template <class Condition>
bool eventually(Condition condition) {
  // Checks the condition every 10 ms. It is checked at least once before the deadline can end the
  // wait, so a condition that is already true returns at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A failed request is recorded as a non-fatal test failure, and the test carries on with an empty
// head and body. Any later .at() on that empty head then throws, and gtest reports the throw as a
// further failure.
HttpBridge::Response expect_response(const HttpBridge::Outcome& outcome) {
  if (const auto* failure = std::get_if<std::string>(&outcome)) {
    ADD_FAILURE() << "request failed: " << *failure;
    return {json::object(), {}};
  }
  // Returns a copy of the response held in the variant, so the caller can keep it after the
  // outcome is gone.
  return std::get<HttpBridge::Response>(outcome);
}

// This is the mirror of expect_response. It returns the rejection text, or records the unexpected
// success with the head dumped and returns an empty string.
std::string expect_failure(const HttpBridge::Outcome& outcome) {
  if (const auto* failure = std::get_if<std::string>(&outcome)) return *failure;
  ADD_FAILURE() << "request succeeded: " << std::get<HttpBridge::Response>(outcome).head.dump();
  return {};
}

// The values of the header `name` among [[name, value], ...].
std::vector<std::string> values_of(const json& headers, std::string_view name) {
  // Names are compared without regard to ASCII case, and each match is kept in order. A field sent
  // twice therefore gives two values, while a field that is absent gives an empty vector.
  std::vector<std::string> values;
  for (const auto& field : headers) {
    if (plugins::http::equal_ignoring_ascii_case(field[0].get<std::string>(), name)) values.push_back(field[1]);
  }
  return values;
}

// gtest builds a new fixture for each test, so each test gets its own homes_ and so its own cookie
// jar. The certificates and the server are static and are shared by the whole suite.
class HttpLoopback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The certificates are made once per suite. SSL_CERT_FILE is then set before any test creates
    // a bridge, so every plugin instance sees the private CA.
    const auto& cert_dir = cert_folder_.emplace("velmora-http-certs-").path();
    make_test_certificates(cert_dir);
    ::setenv("SSL_CERT_FILE", (cert_dir / "ca.pem").c_str(), 1);
    // The loopback server is reached directly even where the environment names a proxy.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // The server starts only after its certificates exist, because it is handed cert_dir and
    // serves server.pem and wrong.pem from that folder.
    server_ = std::make_unique<LoopbackServer>(cert_dir);
  }
  // The server is stopped first, and only then is the folder it serves its certificates from
  // removed.
  static void TearDownTestSuite() {
    server_.reset();
    cert_folder_.reset();
  }

  static const LoopbackServer& server() { return *server_; }
  static UrlScope scope_of(std::initializer_list<std::string> origins) {
    UrlScope scope;
    for (const auto& origin : origins) scope.allow.push_back(ScopeValue{origin + "/*"});
    return scope;
  }
  static UrlScope server_scope() { return scope_of({server().origin()}); }
  // This is the same server and port under the name localhost. It is a different origin, which the
  // certificate also covers.
  static std::string localhost_origin() { return "https://localhost:" + std::to_string(server().port()); }

  // The server's record of the request it was sent (its /echo answer).
  static json echoed(const HttpBridge::Outcome& outcome) { return json::parse(expect_response(outcome).text()); }

  // How often the server was asked for `target` (a path with its query).
  static int seen(HttpBridge& bridge, const std::string& target) {
    // The target goes into the query unencoded, so callers write its '?' as %3F to keep its own
    // query from splitting the outer one. For example, "/echo%3Frefused-at-once" asks about
    // /echo?refused-at-once.
    return echoed(bridge.fetch("GET", server().url("/seen?target=" + target))).at("count").get<int>();
  }

  // The jar lives under the test's own cache home, so no test reads or writes a real user's
  // cookies.
  std::filesystem::path cookie_file() const {
    return homes_.root() / "cache" / "com.example.velmora-test" / ".cookies";
  }

  static inline std::optional<TemporaryFolder> cert_folder_;
  static inline std::unique_ptr<LoopbackServer> server_;
  // This is constructed anew for each test, which keeps cookie files from leaking from one test
  // into the next.
  const PrivateXdgHomes homes_;
};

TEST_F(HttpLoopback, GetCarriesTheHeadersGivenAndNoBody) {
  HttpBridge bridge(server_scope());
  // The URL carries a fragment and a secret header. The fragment must not reach the server, and
  // the header must reach it unchanged on a same-origin request.
  const auto response = expect_response(bridge.fetch("GET", server().url("/echo?q=1#part"), {{"X-Test", "one"}, {"Authorization", kSecret}}));
  EXPECT_EQ(response.head.at("status"), 200);
  EXPECT_EQ(response.head.at("statusText"), "OK");
  // The reported URL drops the fragment "#part" but keeps the query "?q=1".
  EXPECT_EQ(response.head.at("url"), server().url("/echo?q=1"));
  EXPECT_EQ(values_of(response.head.at("headers"), "content-type"), std::vector<std::string>{"application/json"});

  const json echo = json::parse(response.text());
  EXPECT_EQ(echo.at("method"), "GET");
  EXPECT_EQ(echo.at("path"), "/echo?q=1");
  EXPECT_EQ(values_of(echo.at("headers"), "X-Test"), std::vector<std::string>{"one"});
  EXPECT_EQ(values_of(echo.at("headers"), "Authorization"), std::vector<std::string>{kSecret});
  // A GET without a body must send neither Content-Type nor Content-Length.
  EXPECT_TRUE(values_of(echo.at("headers"), "Content-Type").empty());
  EXPECT_TRUE(values_of(echo.at("headers"), "Content-Length").empty());
  EXPECT_EQ(echo.at("body"), "");
}

TEST_F(HttpLoopback, PostCarriesItsBodyAndOnlyTheContentTypeGiven) {
  HttpBridge bridge(server_scope());
  // The body holds non-ASCII bytes, so the Content-Length checked below counts bytes rather than
  // characters.
  const std::string body = "{\"medication_at\":\"2024-03-15T20:00:00.000Z\",\"notes\":\"\xe7\x9d\xa1\"}";
  const json echo = echoed(bridge.fetch("POST", server().url("/echo"), {{"Content-Type", "application/json"}}, body));
  EXPECT_EQ(echo.at("method"), "POST");
  EXPECT_EQ(echo.at("body"), body);
  EXPECT_EQ(values_of(echo.at("headers"), "Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(values_of(echo.at("headers"), "Content-Length"), std::vector<std::string>{std::to_string(body.size())});
  // There must be no "Expect" header, so the body goes out without waiting for a 100-continue
  // reply.
  EXPECT_TRUE(values_of(echo.at("headers"), "Expect").empty());

  // A POST without a body still announces a length of zero, and it gets no Content-Type that the
  // caller did not give.
  const json bare = echoed(bridge.fetch("POST", server().url("/echo")));
  EXPECT_EQ(values_of(bare.at("headers"), "Content-Length"), std::vector<std::string>{"0"});
  EXPECT_TRUE(values_of(bare.at("headers"), "Content-Type").empty());

  // A PATCH without a body, unlike a POST without one, sends no Content-Length at all.
  const json patch = echoed(bridge.fetch("PATCH", server().url("/echo")));
  EXPECT_EQ(patch.at("method"), "PATCH");
  EXPECT_TRUE(values_of(patch.at("headers"), "Content-Length").empty());
}

// The server answers with a custom reason phrase and repeats a field name. The head must keep the
// phrase and keep the fields in the order they arrived, with the repeats intact.
TEST_F(HttpLoopback, AnswersWithTheStatusLineAndFieldsInOrder) {
  HttpBridge bridge(server_scope());
  const auto response = expect_response(bridge.fetch("GET", server().url("/fields")));
  EXPECT_EQ(response.head.at("statusText"), "Very Fine");
  const json& headers = response.head.at("headers");
  ASSERT_GE(headers.size(), 3u);
  EXPECT_EQ(headers[0], json::array({"X-B", "1"}));
  EXPECT_EQ(headers[1], json::array({"X-A", "2"}));
  EXPECT_EQ(headers[2], json::array({"X-B", "3"}));
  EXPECT_EQ(response.text(), "ok");
}

// A 204 or a 401 resolves as an ordinary response with its status and body; it is not turned into
// a rejection.
TEST_F(HttpLoopback, NoContentAndUnauthorizedAreAnswersNotFailures) {
  HttpBridge bridge(server_scope());
  const auto empty = expect_response(bridge.fetch("DELETE", server().url("/status?code=204")));
  EXPECT_EQ(empty.head.at("status"), 204);
  EXPECT_TRUE(empty.body.empty());
  const auto denied = expect_response(bridge.fetch("GET", server().url("/status?code=401&body=denied")));
  EXPECT_EQ(denied.head.at("status"), 401);
  EXPECT_EQ(denied.head.at("statusText"), "Unauthorized");
  EXPECT_EQ(denied.text(), "denied");
}

TEST_F(HttpLoopback, ABinaryBodyArrivesByteForByte) {
  HttpBridge bridge(server_scope());
  // The body is 1048576 bytes, which is 1 MiB.
  const auto response = expect_response(bridge.fetch("GET", server().url("/bytes?n=1048576")));
  ASSERT_EQ(response.body.size(), 1048576u);
  // Samples every 4099th byte against the pattern byte i equals i % 251. For example, byte 4099
  // must be 83. The odd stride lands on many different offsets within the pattern.
  for (std::size_t i = 0; i < response.body.size(); i += 4099) ASSERT_EQ(response.body[i], i % 251) << i;
}

TEST_F(HttpLoopback, RedirectsWithinTheScopeAreFollowedAsTheWebsFetchDoes) {
  HttpBridge bridge(server_scope());
  struct Case {
    int status;
    std::string method;
    std::string method_after;
    bool keeps_body;
  };
  // 301 and 302 turn a POST into a GET, and 303 turns any method into a GET; in each of these
  // cases the body and its Content-Type are dropped. 307 and 308 keep both the method and the
  // body.
  for (const auto& c : {Case{301, "POST", "GET", false}, Case{302, "POST", "GET", false}, Case{303, "PUT", "GET", false},
                        Case{307, "POST", "POST", true}, Case{308, "PUT", "PUT", true}}) {
    // The 302 case sends an absolute Location, while the others send a relative one, so both forms
    // of redirect are resolved.
    const std::string to = c.status == 302 ? server().url("/echo") : "/echo";  // absolute and relative
    const auto response = expect_response(bridge.fetch(c.method, server().url("/redirect?status=" + std::to_string(c.status) + "&to=" + to),
                                                       {{"Content-Type", "text/plain"}}, "the body"));
    EXPECT_EQ(response.head.at("url"), server().url("/echo")) << c.status;
    const json echo = json::parse(response.text());
    EXPECT_EQ(echo.at("method"), c.method_after) << c.status;
    EXPECT_EQ(echo.at("body"), c.keeps_body ? "the body" : "") << c.status;
    EXPECT_EQ(values_of(echo.at("headers"), "Content-Type").size(), c.keeps_body ? 1u : 0u) << c.status;
  }
}

TEST_F(HttpLoopback, FollowsTwentyRedirectsButNotTwentyOne) {
  HttpBridge bridge(server_scope());
  // The chain counts down from n to 0 and then goes on to /echo. So n=19 means 20 redirects, which
  // succeeds, and n=20 means 21, which fails.
  EXPECT_EQ(echoed(bridge.fetch("GET", server().url("/chain?n=19"))).at("path"), "/echo");
  const std::string failure = expect_failure(bridge.fetch("GET", server().url("/chain?n=20")));
  // The error names the URL of the last hop reached, which is /chain?n=0.
  EXPECT_EQ(failure, "error sending request for url (" + server().url("/chain?n=0") + "): more than 20 redirects");
}

TEST_F(HttpLoopback, ARedirectOutOfTheScopeFailsBeforeItsHopIsSent) {
  HttpBridge bridge(server_scope());
  const std::string path = "/echo?redirected-out";
  // The first target has the same port and a different host, and the second has the same host and
  // port under plain http. Both lie outside server_scope.
  for (const std::string& target : {localhost_origin() + path, "http://127.0.0.1:" + std::to_string(server().port()) + path}) {
    EXPECT_EQ(expect_failure(bridge.fetch("GET", server().url("/redirect?status=307&to=" + target))),
              "url not allowed on the configured scope: " + target);
  }
  // The count of zero shows that the refused hop never reached the server.
  EXPECT_EQ(seen(bridge, "/echo%3Fredirected-out"), 0);
}

TEST_F(HttpLoopback, AuthorizationDoesNotFollowARedirectToAnotherOrigin) {
  // Both origins are in scope, so the cross-origin hop is allowed. Only the Authorization header
  // is stripped on the way.
  HttpBridge bridge(scope_of({server().origin(), localhost_origin()}));
  const json same = echoed(bridge.fetch("GET", server().url("/redirect?to=/echo"), {{"Authorization", kSecret}}));
  EXPECT_EQ(values_of(same.at("headers"), "Authorization"), std::vector<std::string>{kSecret});
  const json other = echoed(bridge.fetch("GET", server().url("/redirect?to=" + localhost_origin() + "/echo"),
                                         {{"Authorization", kSecret}, {"X-Kept", "1"}}));
  EXPECT_TRUE(values_of(other.at("headers"), "Authorization").empty());
  // Headers other than Authorization still travel across the origin change.
  EXPECT_EQ(values_of(other.at("headers"), "X-Kept"), std::vector<std::string>{"1"});
}

TEST_F(HttpLoopback, AUrlOutsideTheScopeIsRefusedBeforeAnythingIsSent) {
  HttpBridge bridge(server_scope());
  const std::string port = std::to_string(server().port());
  const std::string path = "/echo?refused-at-once";
  for (const std::string& url : {localhost_origin() + path, "http://127.0.0.1:" + port + path,
                                 "https://127.0.0.1:" + port + "@localhost:" + port + path}) {
    // A plain call to fetch, without fetch_send, shows that the refusal happens as the request is
    // created.
    const auto refused = bridge.call("fetch", HttpBridge::fetch_args("GET", url));
    EXPECT_EQ(refused.kind, Kind::Rejection);
    EXPECT_EQ(refused.text, "url not allowed on the configured scope: " + url);
  }
  EXPECT_EQ(seen(bridge, "/echo%3Frefused-at-once"), 0);
  // The count does count: the same path asked for within the scope.
  expect_response(bridge.fetch("GET", server().url(path)));
  // The same path fetched within the scope counts 1, which proves that the earlier 0 was not a
  // count that never moves.
  EXPECT_EQ(seen(bridge, "/echo%3Frefused-at-once"), 1);
}

TEST_F(HttpLoopback, FailuresNameTheUrlAndTheCauseButNoHeaderValue) {
  // The first URL has nothing listening on its port. The second reaches the server's other port,
  // which serves a certificate from a CA that is not trusted.
  const std::string refused_url = "https://127.0.0.1:" + std::to_string(closed_port()) + "/api/me";
  const std::string untrusted_url = "https://127.0.0.1:" + std::to_string(server().wrong_port()) + "/echo";
  // Each origin is cut from its URL just before the path, so both URLs are inside the scope and
  // fail only for their own reasons.
  HttpBridge bridge(scope_of({refused_url.substr(0, refused_url.find("/api")), untrusted_url.substr(0, untrusted_url.find("/echo"))}));

  ::testing::internal::CaptureStderr();
  const std::string refused = expect_failure(bridge.fetch("GET", refused_url, {{"Authorization", kSecret}}));
  const std::string untrusted = expect_failure(bridge.fetch("POST", untrusted_url, {{"Authorization", kSecret}}, "{}"));
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(refused.starts_with("error sending request for url (" + refused_url + "): ")) << refused;
  EXPECT_NE(refused.find("Couldn't connect to server"), std::string::npos) << refused;
  EXPECT_TRUE(untrusted.starts_with("error sending request for url (" + untrusted_url + "): ")) << untrusted;
  EXPECT_NE(untrusted.find("SSL certificate problem"), std::string::npos) << untrusted;
  // The secret token must appear neither in the rejection texts nor in anything written to stderr
  // during the two requests.
  for (const auto& text : {refused, untrusted, diagnostics}) EXPECT_EQ(text.find("very-secret-token"), std::string::npos) << text;
}

TEST_F(HttpLoopback, AnAnnouncedLengthIsAHintAndNotAnAllocation) {
  HttpBridge bridge(server_scope());
  // The server announces this length but sends only three bytes.
  const std::string url = server().url("/claims-length?length=100000000000000");
  // The three bytes are taken; what fails the request is the connection that ended early.
  EXPECT_EQ(expect_failure(bridge.fetch("GET", url)),
            "error sending request for url (" + url + "): transfer closed with 99999999999997 bytes remaining to read");
  // The plugin still answers normally after the failed request.
  EXPECT_EQ(expect_response(bridge.fetch("GET", server().url("/echo"))).head.at("status"), 200);
}

// AddressSanitizer reserves far more address space than any cap would leave.
#if !VELMORA_ADDRESS_SANITIZER
// Caps the address space of this process for as long as it lives.
class AddressSpaceLimit {
 public:
  // The first number in /proc/self/statm is the process's total virtual size in pages. The cap is
  // that size in bytes plus headroom. For example, 50000 pages of 4096 bytes plus 256 MiB gives
  // about 451 MiB.
  explicit AddressSpaceLimit(std::size_t headroom) {
    ::getrlimit(RLIMIT_AS, &before_);
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit capped = before_;
    capped.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    ::setrlimit(RLIMIT_AS, &capped);
  }
  // Restores the limits that were read before the cap, so tests that run later are not
  // constrained.
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &before_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit before_{};
};

TEST_F(HttpLoopback, ABodyBeyondTheMemoryFailsItsRequestAndNothingElse) {
  HttpBridge bridge(server_scope());
  // A first successful request before the cap goes on makes sure the plugin is already fully set
  // up.
  ASSERT_EQ(expect_response(bridge.fetch("GET", server().url("/echo"))).head.at("status"), 200);
  // 4294967296 bytes is 4 GiB, far more than the headroom allows.
  const std::string url = server().url("/stream?n=4294967296");
  {
    // 256 << 20 is 268435456 bytes, which is 256 MiB. The limit is lifted when this block closes.
    const AddressSpaceLimit limit(std::size_t{256} << 20);
    EXPECT_EQ(expect_failure(bridge.fetch("GET", url)),
              "error sending request for url (" + url + "): out of memory while reading the answer");
  }
  // Once the cap is lifted, the same bridge serves requests again, so only the oversized request
  // failed.
  EXPECT_EQ(expect_response(bridge.fetch("GET", server().url("/echo"))).head.at("status"), 200);
}
#endif

TEST_F(HttpLoopback, TwoHundredRequestsAreUnderWayAtOnce) {
  HttpBridge bridge(server_scope());
  constexpr int kCount = 200;
  // The server answers none of them until all two hundred wait at once.
  std::vector<std::shared_ptr<RecordingReply>> sends;
  // fetch is waited for, while fetch_send is only started. The loop therefore ends with two
  // hundred sends still waiting for their answers.
  for (int i = 0; i < kCount; ++i) {
    const auto rid = bridge.call("fetch", HttpBridge::fetch_args("GET", server().url("/barrier?n=200&i=" + std::to_string(i))));
    ASSERT_EQ(rid.kind, Kind::Json) << rid.text;
    sends.push_back(bridge.start("fetch_send", json{{"rid", json::parse(rid.text)}}));
  }
  // The first answer comes only once all two hundred have reached the server: some 40 s in the
  // sanitized build, which unwinds the stack at every allocation, and longer beside the window tests.
  for (int i = 0; i < kCount; ++i) {
    // If the plugin let fewer than 200 requests run at once, the barrier would never open, and
    // this wait would run out.
    const auto replies = sends[i]->wait_for(1, std::chrono::seconds(240));
    ASSERT_EQ(replies.size(), 1u) << i;
    ASSERT_EQ(replies[0].kind, Kind::Json) << replies[0].text;
    const json head = json::parse(replies[0].text);
    const auto body = bridge.call("fetch_read_body", json{{"rid", head.at("bodyRid")}});
    // Each body echoes back its own i, which shows that every answer came back to the request that
    // asked for it.
    EXPECT_EQ(json::parse(std::string(body.bytes.begin(), body.bytes.end())).at("i"), std::to_string(i));
  }
}

TEST_F(HttpLoopback, CancelAbortsAPendingRequestAndNothingElse) {
  HttpBridge bridge(server_scope());
  const std::string hang_url = server().url("/hang?id=cancel-test");
  const auto rid = json::parse(bridge.call("fetch", HttpBridge::fetch_args("GET", hang_url)).text);
  const auto send = bridge.start("fetch_send", json{{"rid", rid}});
  // Waits until the server reports that it holds the hanging request, so the cancel below hits a
  // request that is already on the wire.
  ASSERT_TRUE(eventually([&] { return echoed(bridge.fetch("GET", server().url("/hung?id=cancel-test"))).at("seen") == true; }));

  // The hanging request holds up no other one.
  EXPECT_EQ(echoed(bridge.fetch("GET", server().url("/echo"))).at("method"), "GET");
  // The hanging send is still unanswered after another request has completed.
  EXPECT_TRUE(send->replies().empty());

  const auto cancelled = bridge.call("fetch_cancel", json{{"rid", rid}});
  EXPECT_EQ(cancelled.kind, Kind::Json);
  // fetch_cancel resolves with null, while the send it aborted is the one that rejects.
  EXPECT_EQ(cancelled.text, "null");
  const auto replies = send->wait_for(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, Kind::Rejection);
  EXPECT_EQ(replies[0].text, "error sending request for url (" + hang_url + "): the request was cancelled");
  // The server sees its connection closed, which shows that the cancel reached the network as well
  // as the reply.
  EXPECT_TRUE(eventually([&] { return echoed(bridge.fetch("GET", server().url("/hung?id=cancel-test"))).at("closed") == true; }));
}

TEST_F(HttpLoopback, ARequestCancelledBeforeItIsSentIsNeverSent) {
  HttpBridge bridge(server_scope());
  const std::string url = server().url("/echo?never");
  const auto rid = json::parse(bridge.call("fetch", HttpBridge::fetch_args("GET", url)).text);
  // A request can be cancelled between fetch and fetch_send.
  EXPECT_EQ(bridge.call("fetch_cancel", json{{"rid", rid}}).text, "null");
  const auto send = bridge.call("fetch_send", json{{"rid", rid}});
  EXPECT_EQ(send.kind, Kind::Rejection);
  EXPECT_EQ(send.text, "error sending request for url (" + url + "): the request was cancelled");
  // The cancelled send used up the id, so a second send finds no request under it.
  EXPECT_EQ(bridge.call("fetch_send", json{{"rid", rid}}).text, "no pending request with id " + rid.dump());
}

TEST_F(HttpLoopback, ResourceIdsNameOneThingAndAreReleasedAfterUse) {
  HttpBridge bridge(server_scope());
  const auto rid = json::parse(bridge.call("fetch", HttpBridge::fetch_args("GET", server().url("/echo"))).text);
  const json head = json::parse(bridge.call("fetch_send", json{{"rid", rid}}).text);
  const json body_rid = head.at("bodyRid");
  // The body gets its own id, separate from the request's id.
  EXPECT_NE(body_rid, rid);
  // A request's id does not name its body.
  EXPECT_EQ(bridge.call("fetch_read_body", json{{"rid", rid}}).text, "no response body with id " + rid.dump());
  EXPECT_EQ(bridge.call("fetch_read_body", json{{"rid", body_rid}}).kind, Kind::Bytes);
  // A body can be read only once; after that its id is released.
  EXPECT_EQ(bridge.call("fetch_read_body", json{{"rid", body_rid}}).text, "no response body with id " + body_rid.dump());
  // Once sent, the request is no longer pending, so it cannot be cancelled.
  EXPECT_EQ(bridge.call("fetch_cancel", json{{"rid", rid}}).text, "no pending request with id " + rid.dump());

  const json other = json::parse(bridge.call("fetch_send", json{{"rid", json::parse(bridge.call("fetch", HttpBridge::fetch_args("GET", server().url("/echo"))).text)}}).text);
  // fetch_cancel_body releases the body unread, so the read that follows rejects.
  EXPECT_EQ(bridge.call("fetch_cancel_body", json{{"rid", other.at("bodyRid")}}).text, "null");
  EXPECT_EQ(bridge.call("fetch_read_body", json{{"rid", other.at("bodyRid")}}).kind, Kind::Rejection);
  // Ids must be numbers; the string "7" is rejected while the arguments are parsed.
  EXPECT_EQ(bridge.call("fetch_send", json{{"rid", "7"}}).text,
            "invalid args `rid` for command `fetch_send`: invalid type: string \"7\", expected u32");
}

TEST_F(HttpLoopback, WhatAPageHeldGoesWhenItEndsAndNothingElse) {
  HttpBridge bridge(server_scope());
  const auto fetch = [&](const std::string& path) {
    return json::parse(bridge.call("fetch", HttpBridge::fetch_args("GET", server().url(path))).text);
  };
  // These three resources are held by the page when it ends: a body not yet read, a request not
  // yet sent, and a request still under way.
  const json unread = json::parse(bridge.call("fetch_send", json{{"rid", fetch("/echo")}}).text).at("bodyRid");
  const json unsent = fetch("/echo?never");
  const std::string hang_url = server().url("/hang?id=page-end");
  const auto under_way = bridge.start("fetch_send", json{{"rid", fetch("/hang?id=page-end")}});
  ASSERT_TRUE(eventually([&] { return echoed(bridge.fetch("GET", server().url("/hung?id=page-end"))).at("seen") == true; }));

  // Ending the page releases all three: the body and the unsent request vanish, and the send under
  // way rejects as cancelled.
  bridge.end_page();
  EXPECT_EQ(bridge.call("fetch_read_body", json{{"rid", unread}}).text, "no response body with id " + unread.dump());
  EXPECT_EQ(bridge.call("fetch_send", json{{"rid", unsent}}).text, "no pending request with id " + unsent.dump());
  const auto aborted = under_way->wait_for(1);
  ASSERT_EQ(aborted.size(), 1u);
  EXPECT_EQ(aborted[0].text, "error sending request for url (" + hang_url + "): the request was cancelled");
  EXPECT_TRUE(eventually([&] { return echoed(bridge.fetch("GET", server().url("/hung?id=page-end"))).at("closed") == true; }));

  // The next page's requests and bodies are its own.
  const json kept = json::parse(bridge.call("fetch_send", json{{"rid", fetch("/echo")}}).text).at("bodyRid");
  // Another fetch from the new page must not disturb the body that the new page holds.
  EXPECT_EQ(echoed(bridge.fetch("GET", server().url("/echo"))).at("method"), "GET");
  EXPECT_EQ(bridge.call("fetch_read_body", json{{"rid", kept}}).kind, Kind::Bytes);
}

TEST_F(HttpLoopback, CookiesAreSentBackAndOutliveARestart) {
  {
    HttpBridge bridge(server_scope());
    EXPECT_EQ(expect_response(bridge.fetch("GET", server().url("/cookie?name=session&value=abc123"))).head.at("status"), 200);
    EXPECT_EQ(values_of(echoed(bridge.fetch("GET", server().url("/echo"))).at("headers"), "Cookie"),
              std::vector<std::string>{"session=abc123"});
  }
  struct stat info{};
  ASSERT_EQ(::stat(cookie_file().c_str(), &info), 0);
  // The jar must be readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::stringstream jar;
  jar << std::ifstream(cookie_file()).rdbuf();
  // The jar is written in the Netscape cookie-file format, with tab-separated fields.
  EXPECT_TRUE(jar.str().starts_with("# Netscape HTTP Cookie File\n")) << jar.str();
  EXPECT_NE(jar.str().find("\tsession\tabc123"), std::string::npos) << jar.str();
  for (const auto& entry : std::filesystem::directory_iterator(cookie_file().parent_path())) {
    EXPECT_EQ(entry.path().filename(), ".cookies");  // no temporary file left behind
  }

  // A new bridge has a new plugin and a new application, so the cookie can come back only through
  // the file.
  HttpBridge restarted(server_scope());
  EXPECT_EQ(values_of(echoed(restarted.fetch("GET", server().url("/echo"))).at("headers"), "Cookie"),
            std::vector<std::string>{"session=abc123"});
}

TEST_F(HttpLoopback, CookiesOfAnAnswerCutShortOutliveARestart) {
  // What a save cut short by the end of the process leaves beside the jar, and a file that only
  // looks like it.
  std::filesystem::create_directories(cookie_file().parent_path());
  // This name looks like what an interrupted save leaves next to the jar.
  const auto leftover = cookie_file().string() + ".q7ZxK2";
  // This file shares the jar's prefix, but its suffix is not one a save leaves, so it has to
  // survive.
  const auto unrelated = cookie_file().string() + ".old";
  std::ofstream(leftover) << "# Netscape HTTP Cookie File\n";
  std::ofstream(unrelated) << "kept";
  {
    HttpBridge bridge(server_scope());
    // The leftover is already gone once the plugin has started.
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // The server sets the cookie and then cuts the answer short, so the request fails, yet the
    // cookie must still be kept.
    expect_failure(bridge.fetch("GET", server().url("/cookie-cut?name=late&value=kept")));
  }
  EXPECT_TRUE(std::filesystem::exists(unrelated));
  HttpBridge restarted(server_scope());
  EXPECT_EQ(values_of(echoed(restarted.fetch("GET", server().url("/echo"))).at("headers"), "Cookie"),
            std::vector<std::string>{"late=kept"});
}

TEST_F(HttpLoopback, ACleanExitWritesAPendingSaveOfTheJar) {
  // The probe runs as a separate process against the server. It must exit with status 0, and its
  // jar must then hold the cookie "flushed" with the value "yes".
  ChildProcess probe({VELMORA_HTTP_EXIT_FLUSH_PROBE, server().origin()});
  EXPECT_EQ(probe.wait(), 0);
  std::stringstream jar;
  jar << std::ifstream(cookie_file()).rdbuf();
  EXPECT_NE(jar.str().find("\tflushed\tyes"), std::string::npos) << jar.str();
}

}  // namespace
}  // namespace velmora::testing
