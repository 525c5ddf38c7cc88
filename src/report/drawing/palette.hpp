// report/drawing/palette.hpp: the two colour themes of the drawings, by the role a colour plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx::report {

/// The thirteen roles of the drawings' colours.
enum class PaletteSlot : std::uint8_t {
    background,
    moment_member,     // a member with a moment connection at an end
    pinned_member,     // a member released for moment at both ends
    node,
    support,           // support symbols and their restraint texts
    label,             // node and member ID labels
    load,
    reaction,
    displaced,         // deformed shape and buckling mode
    diagram_positive,  // diagram fill of values ≥ 0
    diagram_negative,  // diagram fill of values < 0
    diagram_outline,
    title,             // title block frame and texts; diagram value labels
};

/// One "#rrggbb" text per slot, constants of the program.
struct Palette {
    std::array<std::string_view, 13> colours;
    std::string_view operator[](PaletteSlot slot) const { return colours[static_cast<std::size_t>(slot)]; }
};

/// The colour theme.
inline constexpr Palette colour_palette{{"#fafaf8", "#222c38", "#465260", "#222c38", "#3c4652", "#464e5a",
                                         "#b91e46", "#14823c", "#cc33aa", "#7fb3e6", "#e69a8f", "#2a4a6a",
                                         "#222c38"}};

/// The black-and-grey theme for printing.
inline constexpr Palette print_palette{{"#ffffff", "#000000", "#333333", "#000000", "#000000", "#333333",
                                        "#000000", "#000000", "#555555", "#cccccc", "#999999", "#000000",
                                        "#000000"}};

/// The print palette when asked for, else the colour palette.
inline const Palette& drawing_palette(bool print_theme) { return print_theme ? print_palette : colour_palette; }

}  // namespace kx::report
