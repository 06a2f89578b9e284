// The text screen: the cursor's wrap and scroll, the mode set that clears it, and its cells drawn as the VGA does.
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vga.h"

namespace {

std::string Row(int row) {
    std::string text;
    for (int c = 0; c < pc::kTextColumns; ++c)
        text += static_cast<char>(pc::TextScreenCells()[row * pc::kTextColumns + c].code);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void Write(const std::string& text) {
    pc::TextScreenWrite(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(TextScreen, WrapsAtColumn80AndScrollsAtTheBottom) {
    pc::VgaResetForMode(pc::kModeText);
    pc::TextScreenColour(9);
    Write(std::string(80, 'a') + "b");
    EXPECT_EQ(Row(0), std::string(80, 'a'));
    EXPECT_EQ(Row(1), "b");
    EXPECT_EQ(pc::TextScreenCells()[pc::kTextColumns].colour, 9);
    for (int i = 0; i < 24; ++i) pc::TextScreenNewLine();
    Write("end");
    EXPECT_EQ(Row(0), "b");  // the first row has scrolled off
    EXPECT_EQ(Row(24), "end");
    const std::uint32_t before = pc::TextScreenVersion();
    pc::VgaResetForMode(pc::kModeText);
    EXPECT_NE(pc::TextScreenVersion(), before);
    for (int r = 0; r < pc::kTextRows; ++r) EXPECT_EQ(Row(r), "") << r;
    Write("x");
    EXPECT_EQ(Row(0), "x");  // the cursor is back at the top left
}

// The pixels of one cell of a drawn screen.
std::vector<std::uint8_t> Cell(const std::vector<std::uint8_t>& pixels, int column, int row) {
    std::vector<std::uint8_t> cell;
    for (int y = 0; y < pc::kCellHeight; ++y) {
        for (int x = 0; x < pc::kCellWidth; ++x) {
            cell.push_back(pixels[(row * pc::kCellHeight + y) * pc::kTextPixelWidth + column * pc::kCellWidth + x]);
        }
    }
    return cell;
}

int Lit(const std::vector<std::uint8_t>& cell) {
    int n = 0;
    for (const std::uint8_t p : cell) n += p != 0;
    return n;
}

TEST(TextScreen, CellsAreDrawnInTheirColoursOnBlack) {
    pc::VgaResetForMode(pc::kModeText);
    pc::TextScreenColour(15);
    const std::uint8_t line[] = {219, 'a', 132, 'A', 142, 148, 153, 134, 143, '!', '2'};
    pc::TextScreenWrite(line, sizeof line);
    pc::TextScreenColour(9);
    pc::TextScreenWrite(line, 1);
    std::vector<std::uint8_t> pixels(pc::kTextPixelWidth * pc::kTextPixelHeight, 0xEE);
    pc::RenderTextScreen(pixels.data());

    // The full block fills its cell, the ninth column too, so that the flag's blocks meet.
    EXPECT_EQ(Cell(pixels, 0, 0), std::vector<std::uint8_t>(pc::kCellWidth * pc::kCellHeight, 15));
    EXPECT_EQ(Cell(pixels, 11, 0), std::vector<std::uint8_t>(pc::kCellWidth * pc::kCellHeight, 9));
    // Letters leave the ninth column blank; each character the farewell needs has a glyph of its own.
    std::vector<std::vector<std::uint8_t>> seen;
    for (int c = 1; c < 11; ++c) {
        const std::vector<std::uint8_t> cell = Cell(pixels, c, 0);
        EXPECT_GT(Lit(cell), 8) << c;
        for (int y = 0; y < pc::kCellHeight; ++y) EXPECT_EQ(cell[y * pc::kCellWidth + 8], 0) << c;
        for (const std::uint8_t p : cell) EXPECT_TRUE(p == 0 || p == 15) << c;
        for (const auto& other : seen) EXPECT_NE(cell, other) << c;
        seen.push_back(cell);
    }
    // "a" and "ä" share their lower part; the dots are the difference.
    EXPECT_GT(Lit(Cell(pixels, 2, 0)), Lit(Cell(pixels, 1, 0)));
    // Everything else is black.
    EXPECT_EQ(Lit(Cell(pixels, 12, 0)), 0);
    EXPECT_EQ(Lit(Cell(pixels, 0, 24)), 0);
}

}  // namespace
