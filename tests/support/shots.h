// Test helpers for the runner's shots: the last one a run wrote, a screen copy as one, and whether two shots
// show the same results screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "formats/png_file.h"
#include "platform/vga.h"
#include "platform/vga_copy.h"

namespace testing_support {

struct Shot {
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
};

inline Shot LastShot(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    Shot shot;
    if (!files.empty()) formats::ReadPng(files.back().c_str(), shot.rgb, shot.width, shot.height);
    return shot;
}

inline std::uint32_t Pixel(const Shot& s, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
    return static_cast<std::uint32_t>(s.rgb[i]) << 16 | static_cast<std::uint32_t>(s.rgb[i + 1]) << 8 | s.rgb[i + 2];
}

// The results screen's stripes turn through their colours every frame, so two shots of it agree where
// they are not stripes; the stripe colours are read off the right edge, which no text reaches.
inline ::testing::AssertionResult SameResultsScreen(const Shot& a, const Shot& b) {
    if (a.width != 320 || b.width != 320 || a.height != 200 || b.height != 200) {
        return ::testing::AssertionFailure() << "not a 320 x 200 shot";
    }
    std::set<std::uint32_t> stripes;
    for (int y = 1; y < 200; ++y) {
        stripes.insert(Pixel(a, 319, y));
        stripes.insert(Pixel(b, 319, y));
    }
    int text = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
            const bool stripeA = stripes.count(p) != 0, stripeB = stripes.count(q) != 0;
            if (stripeA && stripeB) continue;
            if (p != q) return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
            ++text;
        }
    }
    if (text < 1000) return ::testing::AssertionFailure() << "hardly anything but stripes: " << text;
    return ::testing::AssertionSuccess();
}

// The picture a screen copy shows, as the runner writes it.
inline Shot AsShot(const pc::VgaCopy& copy) {
    Shot shot;
    shot.width = 320;
    shot.height = 200;
    const std::uint8_t* dac = pc::CopyDac(copy);
    for (std::size_t i = 0; i < pc::kCopyPictureBytes; ++i) {
        for (int c = 0; c < 3; ++c) shot.rgb.push_back(pc::Expand6To8(dac[copy[i] * 3 + c]));
    }
    return shot;
}

}  // namespace testing_support
