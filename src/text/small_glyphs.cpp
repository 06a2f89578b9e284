// The small font's 42 glyphs, drawn as pictures: each glyph is five rows of three cells, top row first.
#include "text/small_glyphs.h"

namespace {

// True when every glyph has exactly 15 cells of '#' or '.' and no code appears twice.
constexpr bool WellFormed(const SmallGlyph* table, int count) {
    for (int g = 0; g < count; ++g) {
        for (int k = 0; k < kSmallGlyphWidth * kSmallGlyphHeight; ++k) {
            if (table[g].cells[k] != '#' && table[g].cells[k] != '.') return false;
        }
        for (int h = 0; h < g; ++h) {
            if (table[h].code == table[g].code) return false;
        }
    }
    return true;
}

}  // namespace

// G and 6 share a shape, as do Z and 2. Codes 123 and 124 are the ISO 646-FI ä and ö, which the
// game's own texts use ("Piirt{{"); they are drawn as an A or an O squeezed under two dots.
constexpr SmallGlyph SmallGlyphTable[kSmallGlyphCount] = {
    {'A', ".#."
          "#.#"
          "#.#"
          "###"
          "#.#"},
    {'B', "##."
          "#.#"
          "##."
          "#.#"
          "##."},
    {'C', "###"
          "#.."
          "#.."
          "#.."
          "###"},
    {'D', "##."
          "#.#"
          "#.#"
          "#.#"
          "##."},
    {'E', "###"
          "#.."
          "##."
          "#.."
          "###"},
    {'F', "###"
          "#.."
          "##."
          "#.."
          "#.."},
    {'G', "###"
          "#.."
          "###"
          "#.#"
          "###"},
    {'H', "#.#"
          "#.#"
          "###"
          "#.#"
          "#.#"},
    {'I', ".#."
          ".#."
          ".#."
          ".#."
          ".#."},
    {'J', "..#"
          "..#"
          "..#"
          "#.#"
          "###"},
    {'K', "#.."
          "#.#"
          "##."
          "##."
          "#.#"},
    {'L', "#.."
          "#.."
          "#.."
          "#.."
          "###"},
    {'M', "#.#"
          "###"
          "#.#"
          "#.#"
          "#.#"},
    {'N', "#.#"
          "###"
          "###"
          "###"
          "#.#"},
    {'O', ".#."
          "#.#"
          "#.#"
          "#.#"
          ".#."},
    {'P', "###"
          "#.#"
          "###"
          "#.."
          "#.."},
    {'Q', "###"
          "#.#"
          "#.#"
          "##."
          "#.#"},
    {'R', "###"
          "#.#"
          "###"
          "##."
          "#.#"},
    {'S', "###"
          "#.."
          "###"
          "..#"
          "###"},
    {'T', "###"
          ".#."
          ".#."
          ".#."
          ".#."},
    {'U', "#.#"
          "#.#"
          "#.#"
          "#.#"
          "###"},
    {'V', "#.#"
          "#.#"
          "#.#"
          "#.#"
          ".#."},
    {'W', "#.#"
          "#.#"
          "#.#"
          "###"
          "###"},
    {'X', "#.#"
          "#.#"
          ".#."
          "#.#"
          "#.#"},
    {'Y', "#.#"
          "#.#"
          ".#."
          ".#."
          ".#."},
    {'Z', "###"
          "..#"
          ".#."
          "#.."
          "###"},
    {'0', "###"
          "#.#"
          "#.#"
          "#.#"
          "###"},
    {'1', ".#."
          "##."
          ".#."
          ".#."
          ".#."},
    {'2', "###"
          "..#"
          ".#."
          "#.."
          "###"},
    {'3', "###"
          "..#"
          ".##"
          "..#"
          "###"},
    {'4', "#.#"
          "#.#"
          "###"
          "..#"
          "..#"},
    {'5', "###"
          "#.."
          "##."
          "..#"
          "##."},
    {'6', "###"
          "#.."
          "###"
          "#.#"
          "###"},
    {'7', "###"
          "..#"
          "..#"
          ".#."
          ".#."},
    {'8', "###"
          "#.#"
          "###"
          "#.#"
          "###"},
    {'9', "###"
          "#.#"
          "###"
          "..#"
          "###"},
    {'-', "..."
          "..."
          "###"
          "..."
          "..."},
    {'.', "..."
          "..."
          "..."
          "..."
          ".#."},
    {'/', "..#"
          "..."
          ".#."
          "..."
          "#.."},
    {':', "..."
          ".#."
          "..."
          ".#."
          "..."},
    {123, "#.#"  // ä, drawn as Ä
          ".#."
          "#.#"
          "###"
          "#.#"},
    {124, "#.#"  // ö, drawn as Ö
          ".#."
          "#.#"
          "#.#"
          ".#."},
};

static_assert(WellFormed(SmallGlyphTable, kSmallGlyphCount), "every small glyph is 15 cells of '#' or '.'");
