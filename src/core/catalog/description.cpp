// core/catalog/description.cpp: section descriptions by catalogue name or by kind and dimensions.
#include "core/catalog/description.hpp"

#include <initializer_list>
#include <variant>

#include "base/number_text.hpp"
#include "base/unicode.hpp"
#include "core/catalog/search.hpp"
#include "core/model/overloaded.hpp"

namespace kx::core {
namespace {

// Dimensions are written with this many significant digits.
constexpr int description_digits = 4;

// 0.0012 m² × 1e4 = 12 cm².
constexpr double m2_per_cm2 = 1e4;  // an area in m² times this is in cm²
constexpr double m4_per_cm4 = 1e8;  // a second moment in m⁴ times this is in cm⁴

// Wraps the braced list in a span for `join_dimensions`. For example, {0.2, 0.4} in millimetres
// gives 200 and 400 joined by "×".
std::string dims(std::initializer_list<double> values_m, LengthUnit unit) {
    return join_dimensions(std::span<const double>(values_m.begin(), values_m.size()), unit);
}

// Converts a length in metres to `unit` with `from_si`, then writes it with 4 significant digits.
// For example, 0.3 m in millimetres is 300 before formatting.
std::string dimension(double value_m, LengthUnit unit) {
    return base::format_significant(from_si(unit, value_m), description_digits);
}

// The description by kind of shape, for shapes the catalogue does not hold.
std::string kind_description(const SectionShape& shape, LengthUnit unit, const DescriptionWords& words) {
    // The unit symbol closes every description except Generic, which uses fixed cm units, and
    // BuiltUp, which describes its parts instead.
    const std::string u(symbol(unit));
    return std::visit(
        detail::Overloaded{
            [&](const Rectangular& s) { return words.rect + " " + dims({s.width, s.height}, unit) + " " + u; },
            [&](const Circular& s) { return words.disc + " \u00D8" + dimension(s.diameter, unit) + " " + u; },
            [&](const Generic& s) {
                // Always in cm² and cm⁴, whatever the unit.
                return words.generic + " A " + base::format_significant(s.area * m2_per_cm2, description_digits) +
                       " cm\u00B2, I " + base::format_significant(s.inertia * m4_per_cm4, description_digits) +
                       " cm\u2074";
            },
            [&](const IProfile& s) {
                // The order is height, flange width, web thickness, flange thickness. The root
                // radius is left out.
                return "I " + dims({s.height, s.flange_width, s.web_thickness, s.flange_thickness}, unit) + " " + u;
            },
            [&](const TaperedI& s) {
                return "I " + words.taper + " " +
                       dims({s.height, s.flange_width, s.web_thickness, s.flange_thickness}, unit) + " " + u;
            },
            [&](const Channel& s) {
                return "U " + dims({s.height, s.flange_width, s.web_thickness, s.flange_thickness}, unit) + " " + u;
            },
            [&](const AsymmetricI& s) {
                // Each flange is given as width × thickness, for example "Girder 800, top 300×20,
                // bottom 400×25, web 12 mm" in millimetres.
                return words.girder + " " + dimension(s.height, unit) + ", " + words.top + " " +
                       dims({s.top_flange_width, s.top_flange_thickness}, unit) + ", " + words.bottom + " " +
                       dims({s.bottom_flange_width, s.bottom_flange_thickness}, unit) + ", " + words.web + " " +
                       dimension(s.web_thickness, unit) + " " + u;
            },
            [&](const TSection& s) {
                return "T " + dims({s.height, s.flange_width, s.web_thickness, s.flange_thickness}, unit) + " " + u;
            },
            [&](const Angle& s) { return "L " + dims({s.height, s.width, s.thickness}, unit) + " " + u; },
            [&](const HollowRectangular& s) {
                // Exact comparison: a box a hair off square is an RHS.
                if (s.width == s.height) return "SHS " + dims({s.width, s.thickness}, unit) + " " + u;
                // Height comes first, the same order as the tabulated RHS names.
                return "RHS " + dims({s.height, s.width, s.thickness}, unit) + " " + u;
            },
            [&](const HollowCircular& s) {
                // Diameter, then wall thickness, after the diameter sign.
                return words.pipe + " \u00D8" + dims({s.diameter, s.thickness}, unit) + " " + u;
            },
            [&](const BuiltUp& s) { return built_up_description(s.parts, unit, words); },
        },
        shape);
}

}  // namespace

DescriptionWords default_description_words() {
    return DescriptionWords{.rect = "Rect",
                            .disc = "Round",
                            .generic = "Generic",
                            .taper = "taper",
                            .girder = "Girder",
                            .top = "top",
                            .bottom = "bottom",
                            .web = "web",
                            .pipe = "Pipe",
                            .built_up = "Built-up",
                            .minor_axis = "minor axis"};
}

// The catalogue lookup comes first, so a shape equal to a tabulated profile is named, for example
// "IPE 300", whatever the unit. Only shapes with no match fall through to a description by kind.
std::string section_description(const SectionShape& shape, LengthUnit unit, const DescriptionWords& words) {
    // A rolled profile is known by its name; Generic and BuiltUp shapes never equal a profile.
    if (const std::optional<CatalogProfile> profile = find_profile_by_shape(shape)) return std::string(profile->name);
    return kind_description(shape, unit, words);
}

std::string describe_shape(const SectionShape& shape, LengthUnit unit) {
    return section_description(shape, unit, default_description_words());
}

std::string describe_section(const Section& section, LengthUnit unit) {
    return describe_section_with_words(section, unit, default_description_words());
}

// The minor-axis suffix depends only on `rotated_90`, not on the shape, so a catalogue name can
// carry it too.
std::string describe_section_with_words(const Section& section, LengthUnit unit, const DescriptionWords& words) {
    std::string text = section_description(section.shape, unit, words);
    if (section.rotated_90) text += " (" + words.minor_axis + ")";
    return text;
}

// Describes each part, merges equal neighbours into counted groups, then joins the groups with " +
// ". For example, parts Rect, Rect and one labelled "cover plate" give "2× Rect … + cover plate".
std::string built_up_description(std::span<const SectionPart> parts, LengthUnit unit, const DescriptionWords& words) {
    // With no parts, the result is the `built_up` word alone.
    if (parts.empty()) return words.built_up;
    std::vector<std::pair<std::size_t, std::string>> groups;
    for (const SectionPart& part : parts) {
        // A part's own turn and mirroring do not change what it is.
        const std::string_view label = part.label ? base::trim_unicode_whitespace(*part.label) : std::string_view();
        // A label of only whitespace trims to empty, so the part's shape description is used
        // instead. A BuiltUp part is described recursively through `section_description`.
        std::string text = label.empty() ? section_description(part.shape, unit, words) : std::string(label);
        // Only neighbours are counted together: A, B, A stays three groups.
        if (!groups.empty() && groups.back().second == text) {
            // Comparison is on the final text, so a label equal to another part's description
            // merges with it.
            ++groups.back().first;
        } else {
            groups.emplace_back(1, std::move(text));
        }
    }
    const std::vector<std::string> texts = format_part_groups(groups);
    std::string description;
    for (std::size_t i = 0; i < texts.size(); ++i) description += (i == 0 ? "" : " + ") + texts[i];
    return description;
}

// The result has one text per value, in input order. An empty span gives an empty vector.
std::vector<std::string> format_dimensions(std::span<const double> values_m, LengthUnit unit) {
    std::vector<std::string> texts;
    texts.reserve(values_m.size());
    for (double value : values_m) texts.push_back(dimension(value, unit));
    return texts;
}

std::string join_dimensions(std::span<const double> values_m, LengthUnit unit) {
    const std::vector<std::string> texts = format_dimensions(values_m, unit);
    std::string joined;
    // The first value has no separator, so three values give a×b×c. An empty span gives an empty
    // string.
    for (std::size_t i = 0; i < texts.size(); ++i) joined += (i == 0 ? "" : "\u00D7") + texts[i];
    return joined;
}

std::vector<std::string> format_part_groups(std::span<const std::pair<std::size_t, std::string>> groups) {
    std::vector<std::string> texts;
    texts.reserve(groups.size());
    for (const auto& [count, text] : groups)
        texts.push_back(count < 2 ? text : base::format_unsigned(count) + "\u00D7 " + text);
    return texts;
}

}  // namespace kx::core
