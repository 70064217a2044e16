// The local origin's serving contract on arbitrary request paths, against the front end as the
// program embeds it: the answer is always a file of the table (under the requested name, with
// ".html" or "/index.html" appended) or else the entry page, and always has a content type.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets/asset_table.hpp"
#include "framework/assets/embedded_asset_data.hpp"
#include "framework/assets/percent_decode.hpp"
#include "framework/assets/serve.hpp"
#include "framework/assets/utf8_text.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using velmora::framework::AssetTable;
using velmora::fuzz::require;
using Bytes = std::vector<std::uint8_t>;

// Every file of the table as it is served: HTML pages as UTF-8 text, the rest as stored.
const std::map<std::string, Bytes>& served_files() {
  static const auto files = [] {
    std::map<std::string, Bytes> files;
    const AssetTable table(velmora::embedded_asset_data());
    for (const auto& entry : velmora::embedded_asset_data().entries) {
      auto bytes = table.get(entry.key);
      require(bytes.has_value(), "every embedded file decompresses");
      if (entry.key.ends_with(".html")) {
        const std::string text =
            velmora::framework::to_utf8_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
        bytes = Bytes(text.begin(), text.end());
      }
      files.emplace(entry.key, std::move(*bytes));
    }
    require(files.contains("/index.html"), "the table holds the entry page");
    return files;
  }();
  return files;
}

// The name that a request path asks for: one trailing "/" dropped, percent-decoded as UTF-8 text,
// without its leading "/"; the entry page when nothing is left.
std::string requested_name(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = velmora::framework::to_utf8_text(velmora::framework::percent_decode(path));
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

constexpr std::array<std::string_view, 6> kContentTypes = {"text/html", "text/javascript", "text/css",
                                                         "image/svg+xml", "image/png", "image/vnd.microsoft.icon"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = "/" + std::string(reinterpret_cast<const char*>(data), size);
  const auto& files = served_files();
  const auto answer = velmora::framework::serve(AssetTable(velmora::embedded_asset_data()), path);
  require(answer.has_value(), "every path is answered while the entry page exists");
  require(std::ranges::find(kContentTypes, answer->content_type) != kContentTypes.end(),
          "the answer has one of the host's content types");

  const std::string name = requested_name(path);
  std::string expected_key = "/index.html";
  for (const std::string& key : {"/" + name, "/" + name + ".html", "/" + name + "/index.html"}) {
    if (files.contains(key)) {
      expected_key = key;
      break;
    }
  }
  require(answer->bytes == files.at(expected_key), "the answer is the first candidate the table holds");
  if (name.ends_with(".js")) require(answer->content_type == "text/javascript", "a script name is served as a script");
  if (name.ends_with(".css")) require(answer->content_type == "text/css", "a style sheet name is served as one");
  return 0;
}
