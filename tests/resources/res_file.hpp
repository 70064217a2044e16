#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::tests {

// A resource's type or name in a compiled resource (.res) file: a number or a text.
struct ResourceId {
    std::uint16_t number{};
    std::u16string text;  // empty for a numbered id

    friend bool operator==(ResourceId const&, ResourceId const&) = default;
    friend auto operator<=>(ResourceId const&, ResourceId const&) = default;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language{};
    std::vector<std::uint8_t> data;
};

// The resources of a .res file in file order, without its leading empty entry.
std::vector<Resource> parse_res_file(std::span<std::uint8_t const> bytes);

}  // namespace velmora::tests
