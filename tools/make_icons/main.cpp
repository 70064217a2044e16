// Draws the application's icons and the page icons and writes every file made from them:
//   make_icons <icons folder> <web public folder>
// The outputs are committed; run this (target velmora_icons_regen) after changing a drawing.

#include "ico_writer.hpp"
#include "icns_writer.hpp"
#include "monogram.hpp"
#include "moon_icon.hpp"
#include "png_writer.hpp"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmora::tools::Image;

void write_file(fs::path const& path, std::span<char const> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void write_file(fs::path const& path, std::vector<std::uint8_t> const& bytes) {
    write_file(path, std::span(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

// Each size of the moon icon is drawn once and shared by every file that holds it.
class MoonIcons {
public:
    Image const& at(int size) {
        auto found = images_.find(size);
        if (found == images_.end()) {
            found = images_.emplace(size, velmora::tools::draw_moon_icon(size)).first;
        }
        return found->second;
    }
    std::vector<std::uint8_t> png(int size) { return velmora::tools::encode_png(at(size)); }

private:
    std::map<int, Image> images_;
};

void write_application_icons(fs::path const& folder) {
    using namespace velmora::tools;
    MoonIcons icons;
    write_file(folder / "32x32.png", icons.png(32));
    write_file(folder / "128x128.png", icons.png(128));
    write_file(folder / "128x128@2x.png", icons.png(256));

    // The Windows executable's icon group takes its pictures from this file, in this order.
    std::vector<IcoImage> ico;
    for (int const size : {32, 16, 24, 48, 64, 256}) {
        ico.push_back(png_ico_image(icons.at(size)));
    }
    write_file(folder / "icon.ico", encode_ico(ico));

    std::vector<IcnsImage> const icns{
        {"icp4", icons.png(16)},  {"icp5", icons.png(32)},  {"icp6", icons.png(64)},
        {"ic07", icons.png(128)}, {"ic08", icons.png(256)}, {"ic09", icons.png(512)},
        {"ic11", icons.png(32)},  {"ic12", icons.png(64)},  {"ic13", icons.png(256)},
        {"ic14", icons.png(512)},
    };
    write_file(folder / "icon.icns", encode_icns(icns));
}

void write_page_icons(fs::path const& folder) {
    using namespace velmora::tools;
    std::string const svg = monogram_svg();
    write_file(folder / "favicon.svg", std::span(svg.data(), svg.size()));

    std::vector<IcoImage> const ico{
        bitmap8_ico_image(draw_monogram(48, 1.0, std::nullopt)),
        bitmap32_ico_image(draw_monogram(32, 1.0, std::nullopt)),
        bitmap32_ico_image(draw_monogram(16, 1.0, std::nullopt)),
    };
    write_file(folder / "favicon.ico", encode_ico(ico));

    // Opaque: the home screen puts its own rounded mask over a touch icon and shows black where
    // it is transparent.
    constexpr double touch_icon_scale = 0.8;
    write_file(folder / "apple-touch-icon.png",
               encode_png(draw_monogram(180, touch_icon_scale, Colour::from_rgb(0xE8ECE9))));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icons <icons folder> <web public folder>\n";
        return 2;
    }
    try {
        write_application_icons(argv[1]);
        write_page_icons(argv[2]);
    } catch (std::exception const& error) {
        std::cerr << "make_icons: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
