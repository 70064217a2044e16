// A loopback HTTPS server for the HTTP bridge: certificates from a private CA made with the
// openssl tool when first needed, and the node script test_server.mjs serving with them.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cpp/http/child_process.hpp"

namespace velmora::testing {

// In `dir`: ca.pem (the test CA), server.pem for 127.0.0.1 and localhost signed by it, and
// wrong.pem for the same names signed by another CA that nobody trusts.
inline void make_test_certificates(const std::filesystem::path& dir) {
  auto at = [&](const std::string& name) { return (dir / name).string(); };
  auto openssl = [](std::vector<std::string> args, const char* step) {
    args.insert(args.begin(), "openssl");
    if (run_program(args) != 0) throw std::runtime_error(std::string("openssl failed to ") + step);
  };
  const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with_key = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, ec_key.begin(), ec_key.end());
    return args;
  };
  std::ofstream(at("server.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                     "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  for (const std::string ca : {"ca", "other-ca"}) {
    openssl(with_key({"req", "-x509", "-days", "2", "-subj", "/CN=Velmora test " + ca, "-keyout", at(ca + "-key.pem"),
                      "-out", at(ca + ".pem"), "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                      "keyUsage=critical,keyCertSign,cRLSign"}),
            "make a CA");
  }
  for (const auto& [name, ca] : {std::pair<std::string, std::string>{"server", "ca"}, {"wrong", "other-ca"}}) {
    openssl(with_key({"req", "-subj", "/CN=127.0.0.1", "-keyout", at(name + "-key.pem"), "-out", at(name + ".csr")}),
            "make a request");
    openssl({"x509", "-req", "-in", at(name + ".csr"), "-CA", at(ca + ".pem"), "-CAkey", at(ca + "-key.pem"),
             "-CAcreateserial", "-days", "2", "-extfile", at("server.ext"), "-out", at(name + ".pem")},
            "sign a certificate");
  }
}

class LoopbackServer {
 public:
  explicit LoopbackServer(const std::filesystem::path& cert_dir)
      : process_({"node", VELMORA_HTTP_TEST_SERVER, cert_dir.string()}) {
    const auto ports = nlohmann::json::parse(process_.read_line());
    port_ = ports.at("port").get<int>();
    wrong_port_ = ports.at("wrongPort").get<int>();
  }

  int port() const { return port_; }
  int wrong_port() const { return wrong_port_; }
  // The origin as the bridge's scope names it, e.g. "https://127.0.0.1:40123".
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }

 private:
  ChildProcess process_;
  int port_ = 0;
  int wrong_port_ = 0;
};

}  // namespace velmora::testing
