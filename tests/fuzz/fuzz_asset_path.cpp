// The local origin's serving contract on arbitrary request paths, against the front end as the
// program embeds it. The expected answer is worked out from the contract, not from the server's
// helpers: the path loses one trailing "/" and is percent-decoded; the name, the name + ".html",
// the name + "/index.html" and the entry page are looked for in that order among the table's
// entries; the first one found is served as stored (its pages are well-formed UTF-8, which reading
// them as text leaves alone), with the type its content shows (PNG, icon) unless the requested
// name ends in ".svg", and otherwise the type of the requested name's extension.
//
// The table's names are printable ASCII, so a name that holds ill-formed UTF-8 names no file
// however its bytes are replaced, and replacing them moves no "." or "/": the raw decoded bytes
// give the same answer as the replaced text.
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets/asset_table.hpp"
#include "framework/assets/embedded_asset_data.hpp"
#include "framework/assets/serve.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using velmora::framework::AssetTable;
using velmora::fuzz::require;
using Bytes = std::vector<std::uint8_t>;

struct File {
  std::string_view key;
  Bytes bytes;
};

// Every entry of the table with its plain bytes, in the table's order.
const std::vector<File>& files() {
  static const auto all = [] {
    std::vector<File> all;
    const AssetTable table(velmora::embedded_asset_data());
    for (const auto& entry : velmora::embedded_asset_data().entries) {
      require(std::ranges::all_of(entry.key, [](unsigned char c) { return c >= 0x20 && c < 0x7F; }),
              "the table's names are printable ASCII");
      auto bytes = table.get(entry.key);
      require(bytes.has_value(), "every embedded file decompresses");
      if (entry.key.ends_with(".html")) {
        require(g_utf8_validate_len(reinterpret_cast<const char*>(bytes->data()), bytes->size(), nullptr),
                "the pages are well-formed UTF-8");
      }
      all.push_back({entry.key, std::move(*bytes)});
    }
    return all;
  }();
  return all;
}

const File* file_named(std::string_view key) {
  for (const File& file : files()) {
    if (file.key == key) return &file;
  }
  return nullptr;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "%" and two hexadecimal digits, in either case, are the byte they spell; any other "%" is itself.
std::string percent_decoded(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '%' && i + 2 < text.size();
    const auto high = escape ? kDigits.find(lower(text[i + 1])) : std::string_view::npos;
    const auto low = escape ? kDigits.find(lower(text[i + 2])) : std::string_view::npos;
    if (high != std::string_view::npos && low != std::string_view::npos) {
      bytes.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

std::string requested_name(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = percent_decoded(path);
  return decoded.empty() ? "index.html" : decoded.substr(1);
}

// From the last "." of the last path segment, in lower case; empty when that segment has none.
std::string extension_of(std::string_view name) {
  const auto slash = name.rfind('/');
  const std::string_view segment = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = segment.rfind('.');
  std::string extension(dot == std::string_view::npos ? std::string_view() : segment.substr(dot));
  std::ranges::transform(extension, extension.begin(), lower);
  return extension;
}

bool starts_with(const Bytes& bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin(),
                                                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::string_view expected_type(std::string_view name, const Bytes& bytes) {
  using namespace std::string_view_literals;
  const std::string extension = extension_of(name);
  if (extension == ".svg") return "image/svg+xml";
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(bytes, "\0\0\1\0"sv)) return "image/vnd.microsoft.icon";
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  return "text/html";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = "/" + std::string(reinterpret_cast<const char*>(data), size);
  const std::string name = requested_name(path);
  const File* expected = nullptr;
  for (const std::string& key : {"/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")}) {
    expected = file_named(key);
    if (expected != nullptr) break;
  }
  require(expected != nullptr, "the table holds the entry page");

  const auto answer = velmora::framework::serve(AssetTable(velmora::embedded_asset_data()), path);
  require(answer.has_value(), "every path is answered while the entry page exists");
  require(answer->bytes == expected->bytes, "the answer is the first candidate the table holds");
  require(answer->content_type == expected_type(name, expected->bytes),
          "the type is the content's, or else the requested name's extension's");
  return 0;
}
