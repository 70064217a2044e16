/*
 * Splits a compiled .res file into its entries. Each entry has a header of sizes, type and name
 * ids, flags and language, followed by its data, with 4-byte alignment after the ids and after the
 * data. The header size stored in the file must match the bytes actually read, and the empty
 * marker entry is dropped.
 */
#include "res_file.hpp"

#include "byte_reader.hpp"

namespace velmora::tests {
namespace {

// A numbered id starts with 0xFFFF and is followed by the number; any other id is a NUL-terminated
// UTF-16 name. Peeking on a copy leaves in untouched for the name case.
ResourceId read_id(ByteReader& in) {
    ByteReader peek = in;
    if (peek.u16() == 0xFFFF) {
        in.u16();
        return {in.u16(), {}};
    }
    return {0, in.utf16z()};
}

}  // namespace

std::vector<Resource> parse_res_file(std::span<std::uint8_t const> bytes) {
    std::vector<Resource> resources;
    ByteReader in(bytes);
    while (!in.at_end()) {
        std::size_t const start = in.offset();
        std::uint32_t const data_size = in.u32();
        std::uint32_t const header_size = in.u32();
        Resource resource;
        resource.type = read_id(in);
        resource.name = read_id(in);
        in.align4();
        in.u32();  // data version
        in.u16();  // memory flags
        resource.language = in.u16();
        in.u32();  // version
        in.u32();  // characteristics
        if (in.offset() != start + header_size) {
            throw std::runtime_error("resource header size does not match its fields");
        }
        auto const data = in.take(data_size);
        resource.data.assign(data.begin(), data.end());
        in.align4();
        // The file opens with an empty entry of type 0 that marks it as a 32-bit resource file.
        bool const marker = resource.type == ResourceId{} && resource.name == ResourceId{} && data_size == 0;
        if (!marker) {
            resources.push_back(std::move(resource));
        }
    }
    return resources;
}

}  // namespace velmora::tests
