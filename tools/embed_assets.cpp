// embed_assets: turns the front end's build output into a C++ source that holds
// every file Brotli-compressed in read-only data, behind a perfect-hash map,
// together with the script hash sources.
//
//   embed_assets <dist-dir> <output.cpp>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets/asset_key_hash.hpp"

namespace fs = std::filesystem;
using velmora::framework::Displacement;
using velmora::framework::hash_key;
using velmora::framework::KeyHash;
using velmora::framework::slot_of;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The page scripts whose hashes the table carries, in the table's order.
constexpr std::array<std::string_view, 5> hashed_scripts{"SleepListView", "SleepDetailView", "SleepNewView",
                                                         "SleepEditView", "index"};
constexpr std::string_view script_directory = "/assets/";
constexpr int brotli_quality = 11;
constexpr std::size_t keys_per_bucket = 5;
constexpr std::uint64_t seed_attempts = 10000;

struct File {
    std::string key;
    Bytes plain;
    Bytes compressed;
};

struct MapLayout {
    std::uint64_t seed;
    std::vector<Displacement> displacements;
    // The file index held by each slot; files.size() marks a slot still free.
    std::vector<std::size_t> file_at_slot;
};

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes compress(const Bytes& plain, const std::string& key) {
    Bytes out(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = out.size();
    if (out.empty() || BrotliEncoderCompress(brotli_quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                             plain.size(), plain.data(), &size, out.data()) == BROTLI_FALSE) {
        throw std::runtime_error("cannot compress " + key);
    }
    out.resize(size);
    return out;
}

std::vector<File> read_dist(const fs::path& dist) {
    if (!fs::is_directory(dist)) {
        throw std::runtime_error(dist.string() + " is not a directory");
    }
    std::vector<File> files;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
        if (!item.is_regular_file()) {
            continue;
        }
        File file{"/" + item.path().lexically_relative(dist).generic_string(), read_file(item.path()), {}};
        file.compressed = compress(file.plain, file.key);
        files.push_back(std::move(file));
    }
    if (files.empty()) {
        throw std::runtime_error(dist.string() + " holds no files");
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    return files;
}

// "'sha256-" + base64 of the SHA-256 of the plain bytes + "'".
std::string script_hash_source(const Bytes& plain) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    if (EVP_Digest(plain.data(), plain.size(), digest.data(), &digest_size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> encoded{};
    const int encoded_size = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest_size));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(encoded_size)) + "'";
}

bool is_script_of(std::string_view key, std::string_view page) {
    if (!key.starts_with(script_directory)) {
        return false;
    }
    const std::string_view file = key.substr(script_directory.size());
    return file.find('/') == std::string_view::npos && file.size() > page.size() + 1 && file.starts_with(page) &&
           file[page.size()] == '-' && file.ends_with(".js");
}

// Exactly one script per hashed page: a missing or doubled script would
// silently shift every later hash onto the wrong file.
std::vector<std::string> script_hashes(const std::vector<File>& files) {
    std::vector<std::string> hashes;
    for (const std::string_view page : hashed_scripts) {
        const File* match = nullptr;
        for (const File& file : files) {
            if (!is_script_of(file.key, page)) {
                continue;
            }
            if (match != nullptr) {
                throw std::runtime_error("more than one script for " + std::string{page} + ": " + match->key +
                                         ", " + file.key);
            }
            match = &file;
        }
        if (match == nullptr) {
            throw std::runtime_error("no script " + std::string{script_directory} + std::string{page} + "-*.js");
        }
        hashes.push_back(script_hash_source(match->plain));
    }
    return hashes;
}

// Places one bucket's keys on free slots, trying every displacement in turn.
std::optional<Displacement> place_bucket(const std::vector<std::size_t>& bucket, const std::vector<KeyHash>& hashes,
                                         std::vector<std::size_t>& file_at_slot) {
    const std::size_t n = file_at_slot.size();
    std::vector<std::size_t> slots;
    for (std::uint32_t multiplier = 0; multiplier < n; ++multiplier) {
        for (std::uint32_t offset = 0; offset < n; ++offset) {
            const Displacement d{multiplier, offset};
            slots.clear();
            for (const std::size_t file : bucket) {
                const std::size_t slot = slot_of(hashes[file], d, n);
                if (file_at_slot[slot] != n || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                    break;
                }
                slots.push_back(slot);
            }
            if (slots.size() == bucket.size()) {
                for (std::size_t i = 0; i < bucket.size(); ++i) {
                    file_at_slot[slots[i]] = bucket[i];
                }
                return d;
            }
        }
    }
    return std::nullopt;
}

std::optional<MapLayout> layout_with_seed(std::uint64_t seed, const std::vector<File>& files) {
    const std::size_t n = files.size();
    const std::size_t bucket_count = (n + keys_per_bucket - 1) / keys_per_bucket;
    std::vector<KeyHash> hashes;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(hash_key(seed, files[i].key));
        buckets[hashes.back().bucket % bucket_count].push_back(i);
    }
    // Largest buckets first, while most slots are still free.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    MapLayout layout{seed, std::vector<Displacement>(bucket_count, Displacement{0, 0}), std::vector<std::size_t>(n, n)};
    for (const std::size_t b : order) {
        const auto d = place_bucket(buckets[b], hashes, layout.file_at_slot);
        if (!d) {
            return std::nullopt;
        }
        layout.displacements[b] = *d;
    }
    return layout;
}

MapLayout find_layout(const std::vector<File>& files) {
    for (std::uint64_t seed = 0; seed < seed_attempts; ++seed) {
        if (auto layout = layout_with_seed(seed, files)) {
            return std::move(*layout);
        }
    }
    throw std::runtime_error("no collision-free hash layout found");
}

// A C++ string literal for arbitrary bytes; octal escapes never run on into
// the next character.
std::string literal(std::string_view text) {
    std::ostringstream out;
    out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || byte < 0x20 || byte >= 0x7F) {
            out << '\\' << static_cast<char>('0' + (byte >> 6)) << static_cast<char>('0' + ((byte >> 3) & 7))
                << static_cast<char>('0' + (byte & 7));
        } else {
            out << c;
        }
    }
    out << "\"sv";
    return out.str();
}

void write_bytes(std::ostream& out, const Bytes& bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    constexpr std::size_t per_line = 20;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % per_line == 0 ? "\n    " : " ") << "0x" << digits[bytes[i] >> 4] << digits[bytes[i] & 15] << ',';
    }
    out << '\n';
}

void write_source(std::ostream& out, const std::vector<File>& files, const MapLayout& layout,
                  const std::vector<std::string>& hashes) {
    out << "// Generated by embed_assets from the front end's build output. Do not edit.\n\n"
           "#include <cstdint>\n#include <string_view>\n\n"
           "#include \"framework/assets/asset_table_data.hpp\"\n"
           "#include \"framework/assets/embedded_asset_data.hpp\"\n\n"
           "namespace {\n\nusing namespace std::string_view_literals;\n"
           "using velmora::framework::AssetEntry;\nusing velmora::framework::AssetTableData;\n"
           "using velmora::framework::Displacement;\n";

    for (std::size_t slot = 0; slot < layout.file_at_slot.size(); ++slot) {
        out << "\nconstexpr std::uint8_t slot_" << slot << "[] = {";
        write_bytes(out, files[layout.file_at_slot[slot]].compressed);
        out << "};\n";
    }

    out << "\nconstexpr AssetEntry entries[] = {\n";
    for (std::size_t slot = 0; slot < layout.file_at_slot.size(); ++slot) {
        out << "    {" << literal(files[layout.file_at_slot[slot]].key) << ", slot_" << slot << "},\n";
    }
    out << "};\n\nconstexpr Displacement displacements[] = {\n";
    for (const Displacement& d : layout.displacements) {
        out << "    {" << d.multiplier << "u, " << d.offset << "u},\n";
    }
    out << "};\n\nconstexpr std::string_view script_hashes[] = {\n";
    for (const std::string& hash : hashes) {
        out << "    " << literal(hash) << ",\n";
    }
    out << "};\n\nconstexpr AssetTableData data{" << layout.seed
        << "ULL, displacements, entries, script_hashes, {}};\n\n}  // namespace\n\n"
           "const velmora::framework::AssetTableData& velmora::embedded_asset_data() noexcept {\n"
           "    return data;\n}\n";
}

// Written beside the target and renamed, so a failed run never leaves a
// half-written source that the build would take as up to date.
void write_output(const fs::path& output, const std::vector<File>& files, const MapLayout& layout,
                  const std::vector<std::string>& hashes) {
    fs::path partial = output;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        write_source(out, files, layout, hashes);
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    fs::rename(partial, output);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_assets <dist-dir> <output.cpp>\n";
        return 2;
    }
    try {
        const std::vector<File> files = read_dist(argv[1]);
        const std::vector<std::string> hashes = script_hashes(files);
        write_output(argv[2], files, find_layout(files), hashes);
    } catch (const std::exception& error) {
        std::cerr << "embed_assets: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
