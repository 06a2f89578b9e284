// Glyph pictures, the one encoding of the three fonts' tables, and the lookup by character code.
#pragma once

#include <cstddef>
#include <cstdint>

// True when a cell of a glyph picture is ink.
constexpr bool IsInk(char cell) { return cell == '#'; }

// One glyph as a picture: Height rows, top row first, each of Width cells from the left,
// '#' for ink and '.' for a transparent cell.
template <int Width, int Height>
struct GlyphPicture {
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

    std::uint8_t code;
    const char* rows[static_cast<std::size_t>(Height)];

    // True when the cell in column i of row j is ink.
    constexpr bool Ink(int i, int j) const { return IsInk(rows[j][i]); }
};

// The glyph that table holds for code, or null when it has none.
template <typename Glyph, std::size_t N>
constexpr const Glyph* FindGlyph(const Glyph (&table)[N], std::uint8_t code) {
    for (const Glyph& glyph : table) {
        if (glyph.code == code) return &glyph;
    }
    return nullptr;
}

// True when every row of every glyph is exactly Width cells of '#' or '.' and no code appears twice.
// The glyph tables assert it at compile time, so a picture cannot be drawn a cell short or long.
template <typename Glyph, std::size_t N>
constexpr bool WellFormed(const Glyph (&table)[N]) {
    for (std::size_t g = 0; g < N; ++g) {
        for (int j = 0; j < Glyph::kHeight; ++j) {
            const char* row = table[g].rows[j];
            if (row == nullptr) return false;
            int i = 0;
            for (; row[i] != '\0'; ++i) {
                if (i == Glyph::kWidth || (row[i] != '#' && row[i] != '.')) return false;
            }
            if (i != Glyph::kWidth) return false;
        }
        for (std::size_t h = 0; h < g; ++h) {
            if (table[h].code == table[g].code) return false;
        }
    }
    return true;
}
