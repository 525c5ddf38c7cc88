// core/catalog/description.hpp: the short text by which a person recognises a cross-section:
// a catalogue name ("IPE 300") or the kind of shape with its main dimensions ("Rect 200×400 mm").
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/shape.hpp"
#include "core/units/units.hpp"

namespace kx::core {

/// The words that name shapes in descriptions; a caller may pass words of another language.
struct DescriptionWords {
    std::string rect;        // Rectangular
    std::string disc;        // Circular
    std::string generic;     // Generic
    std::string taper;       // TaperedI
    std::string girder;      // AsymmetricI
    std::string top;         // top flange of AsymmetricI
    std::string bottom;      // bottom flange of AsymmetricI
    std::string web;         // web of AsymmetricI
    std::string pipe;        // HollowCircular
    std::string built_up;    // a BuiltUp shape without parts
    std::string minor_axis;  // a Section turned by rotated_90
};

/// The English words: "Rect", "Round", "Generic", "taper", "Girder", "top", "bottom", "web", "Pipe",
/// "Built-up", "minor axis".
DescriptionWords default_description_words();

/// The name of the first catalogue profile of equal shape, whatever the unit; otherwise the kind of
/// shape and its main dimensions in the unit ("U 200×80×6×11 mm"). Radii and slopes never appear.
std::string section_description(const SectionShape& shape, LengthUnit unit, const DescriptionWords& words);

/// `section_description` with the default words.
std::string describe_shape(const SectionShape& shape, LengthUnit unit);

/// The shape's description, followed by " (minor axis)" when the section is turned by 90°.
std::string describe_section(const Section& section, LengthUnit unit);

/// The shape's description, followed by " ({minor_axis})" when the section is turned by 90°.
std::string describe_section_with_words(const Section& section, LengthUnit unit, const DescriptionWords& words);

/// Part by part, in list order, each by its trimmed label or else its shape's description; equal
/// neighbours counted together ("2× Rect 100×200 mm + cover plate"); the `built_up` word without parts.
std::string built_up_description(std::span<const SectionPart> parts, LengthUnit unit, const DescriptionWords& words);

/// Each value (m) in the unit with 4 significant digits.
std::vector<std::string> format_dimensions(std::span<const double> values_m, LengthUnit unit);

/// `format_dimensions` joined by "×", without spaces.
std::string join_dimensions(std::span<const double> values_m, LengthUnit unit);

/// Each (count, text) group as the text alone when the count is below 2, else "{count}× {text}".
std::vector<std::string> format_part_groups(std::span<const std::pair<std::size_t, std::string>> groups);

}  // namespace kx::core
