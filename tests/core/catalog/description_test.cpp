// Tests of section descriptions: catalogue names first, then the kind of shape with its dimensions.
#include "core/catalog/description.hpp"

#include <gtest/gtest.h>

namespace kx::core {
namespace {

// Checks the text descriptions of sections. Catalogue profiles are named by their catalogue name;
// other shapes get a short word and their main dimensions in the chosen length unit. Dimensions
// are held in metres and printed in that unit with up to four significant digits. Built-up
// sections join their parts with a plus and count runs of equal neighbours, and a section turned
// by 90 degrees gets a minor-axis note. The words used can be replaced through DescriptionWords,
// and the helpers that format and join dimensions are tested directly.
SectionPart part(SectionShape shape, std::optional<std::string> label = std::nullopt) {
    SectionPart p;
    p.shape = std::move(shape);
    p.label = std::move(label);
    return p;
}

TEST(SectionDescription, EachKindOfShapeWithItsMainDimensions) {
    struct Case {
        const char* name;
        SectionShape shape;
        LengthUnit unit;
        const char* expected;
    };
    const Case cases[] = {
        {"rectangle in mm", Rectangular{.width = 0.2, .height = 0.4}, LengthUnit::mm, "Rect 200\u00D7400 mm"},
        {"rectangle in m", Rectangular{.width = 0.2, .height = 0.4}, LengthUnit::m, "Rect 0.2\u00D70.4 m"},
        {"rectangle in cm", Rectangular{.width = 0.2, .height = 0.4}, LengthUnit::cm, "Rect 20\u00D740 cm"},
        {"disc", Circular{.diameter = 0.05}, LengthUnit::mm, "Round \u00D850 mm"},
        {"I profile, radius not shown",
         IProfile{.height = 0.31,
                  .flange_width = 0.16,
                  .web_thickness = 0.0075,
                  .flange_thickness = 0.0125,
                  .root_radius = 0.018},
         LengthUnit::mm, "I 310\u00D7160\u00D77.5\u00D712.5 mm"},
        {"tapered I",
         TaperedI{.height = 0.25,
                  .flange_width = 0.12,
                  .web_thickness = 0.009,
                  .flange_thickness = 0.013,
                  .root_radius = 0.009,
                  .toe_radius = 0.005,
                  .flange_slope = 0.14},
         LengthUnit::mm, "I taper 250\u00D7120\u00D79\u00D713 mm"},
        {"channel",
         Channel{.height = 0.2,
                 .flange_width = 0.075,
                 .web_thickness = 0.0085,
                 .flange_thickness = 0.0115,
                 .root_radius = 0.0115},
         LengthUnit::mm, "U 200\u00D775\u00D78.5\u00D711.5 mm"},
        {"plate girder",
         AsymmetricI{.height = 1.2,
                     .top_flange_width = 0.4,
                     .top_flange_thickness = 0.03,
                     .bottom_flange_width = 0.5,
                     .bottom_flange_thickness = 0.04,
                     .web_thickness = 0.012},
         LengthUnit::mm, "Girder 1200, top 400\u00D730, bottom 500\u00D740, web 12 mm"},
        {"T section",
         TSection{.height = 0.3, .flange_width = 0.2, .web_thickness = 0.01, .flange_thickness = 0.015},
         LengthUnit::cm, "T 30\u00D720\u00D71\u00D71.5 cm"},
        {"angle, radius not shown",
         Angle{.height = 0.09, .width = 0.06, .thickness = 0.007, .root_radius = 0.004},
         LengthUnit::mm, "L 90\u00D760\u00D77 mm"},
        {"rectangular tube, height first",
         HollowRectangular{.width = 0.1, .height = 0.2, .thickness = 0.0071}, LengthUnit::mm,
         "RHS 200\u00D7100\u00D77.1 mm"},
        {"square tube", HollowRectangular{.width = 0.1, .height = 0.1, .thickness = 0.0071}, LengthUnit::mm,
         "SHS 100\u00D77.1 mm"},
        {"a hair off square is rectangular",
         HollowRectangular{.width = 0.1, .height = 0.1 * (1 + 1e-12), .thickness = 0.0071}, LengthUnit::mm,
         "RHS 100\u00D7100\u00D77.1 mm"},
        {"pipe", HollowCircular{.diameter = 0.1, .thickness = 0.0045}, LengthUnit::mm, "Pipe \u00D8100\u00D74.5 mm"},
        {"four significant digits", Rectangular{.width = 0.123456, .height = 1.0}, LengthUnit::mm,
         "Rect 123.5\u00D71000 mm"},
        {"generic, always cm", Generic{.area = 0.005, .inertia = 8.356e-5}, LengthUnit::m,
         "Generic A 50 cm\u00B2, I 8356 cm\u2074"},
        {"generic in mm too", Generic{.area = 0.005, .inertia = 8.356e-5}, LengthUnit::mm,
         "Generic A 50 cm\u00B2, I 8356 cm\u2074"},
        {"built-up without parts", BuiltUp{}, LengthUnit::mm, "Built-up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_shape(c.shape, c.unit), c.expected);
    }
}

TEST(SectionDescription, CatalogueProfilesAreNamedWhateverTheUnit) {
    const SectionShape ipe300 = IProfile{.height = 0.3,
                                         .flange_width = 0.15,
                                         .web_thickness = 0.0071,
                                         .flange_thickness = 0.0107,
                                         .root_radius = 0.015};
    // A catalogue match is named without dimensions or unit, so the chosen unit cannot change the
    // text.
    EXPECT_EQ(describe_shape(ipe300, LengthUnit::mm), "IPE 300");
    EXPECT_EQ(describe_shape(ipe300, LengthUnit::m), "IPE 300");

    // The root radius takes part in the comparison: another radius is an unnamed I profile.
    SectionShape other_radius = ipe300;
    std::get<IProfile>(other_radius).root_radius = 0.015 * (1 + 1e-6);
    EXPECT_EQ(describe_shape(other_radius, LengthUnit::mm), "I 300\u00D7150\u00D77.1\u00D710.7 mm");

    // A box with the dimensions of a catalogue RHS is that profile, height first in its name.
    EXPECT_EQ(describe_shape(HollowRectangular{.width = 0.1, .height = 0.2, .thickness = 0.008}, LengthUnit::mm),
              "RHS 200\u00D7100\u00D78");
    // Catalogue hollow sections carry no unit. A non-catalogue box with the same word ends in mm,
    // as in the table above.
    EXPECT_EQ(describe_shape(HollowRectangular{.width = 0.1, .height = 0.1, .thickness = 0.008}, LengthUnit::mm),
              "SHS 100\u00D78");
    // A catalogued circular tube is called CHS, while the uncatalogued one above is written as
    // Pipe with a diameter sign.
    EXPECT_EQ(describe_shape(HollowCircular{.diameter = 0.0483, .thickness = 0.0032}, LengthUnit::mm),
              "CHS 48.3\u00D73.2");
}

TEST(SectionDescription, BuiltUpSectionsCountEqualNeighbours) {
    const BuiltUp plates{{part(Rectangular{.width = 0.1, .height = 0.2}),
                          part(Rectangular{.width = 0.1, .height = 0.2}),
                          part(Rectangular{.width = 0.3, .height = 0.01}, "  cover plate \t")}};
    // The two equal rectangles side by side become one "2×" group. The cover plate's label,
    // trimmed of spaces and tabs, replaces its shape text.
    EXPECT_EQ(describe_shape(plates, LengthUnit::mm), "2\u00D7 Rect 100\u00D7200 mm + cover plate");

    const BuiltUp alternating{{part(Rectangular{.width = 0.1, .height = 0.1}, "A"),
                               part(Rectangular{.width = 0.1, .height = 0.1}, "B"),
                               part(Rectangular{.width = 0.1, .height = 0.1}, "A")}};
    // Grouping compares the displayed text and only merges neighbours. The three parts are equal
    // squares, but their labels differ and the two A parts are not adjacent.
    EXPECT_EQ(describe_shape(alternating, LengthUnit::mm), "A + B + A");

    // A blank label falls back to the shape; a part's turn plays no part; catalogue parts are named.
    SectionPart turned = part(IProfile{.height = 0.3,
                                       .flange_width = 0.15,
                                       .web_thickness = 0.0071,
                                       .flange_thickness = 0.0107,
                                       .root_radius = 0.015},
                              "\u00A0 ");
    turned.rotated_90 = true;
    // The copy differs only by flipped_y, which, like rotated_90, does not affect the text, so
    // both parts form one group of the catalogue name.
    SectionPart second = turned;
    second.flipped_y = true;
    const BuiltUp beams{{turned, second, part(Circular{.diameter = 0.02})}};
    EXPECT_EQ(describe_shape(beams, LengthUnit::cm), "2\u00D7 IPE 300 + Round \u00D82 cm");
}

TEST(SectionDescription, RotatedSectionsNameTheMinorAxis) {
    Section section;
    section.shape = Rectangular{.width = 0.2, .height = 0.4};
    EXPECT_EQ(describe_section(section, LengthUnit::mm), "Rect 200\u00D7400 mm");
    // The section's own rotated_90 does add the note, unlike the same flag on a built-up part.
    section.rotated_90 = true;
    EXPECT_EQ(describe_section(section, LengthUnit::mm), "Rect 200\u00D7400 mm (minor axis)");
}

TEST(SectionDescription, CallersMayPassTheirOwnWords) {
    // The default words are copied and single entries are replaced; each describing function that
    // takes words uses them in place of the defaults.
    DescriptionWords words = default_description_words();
    words.rect = "Rechteck";
    words.minor_axis = "schwache Achse";
    words.girder = "Träger";
    words.top = "oben";
    words.bottom = "unten";
    words.web = "Steg";
    words.built_up = "Zusammengesetzt";
    Section section;
    section.shape = Rectangular{.width = 0.2, .height = 0.4};
    section.rotated_90 = true;
    EXPECT_EQ(describe_section_with_words(section, LengthUnit::cm, words), "Rechteck 20\u00D740 cm (schwache Achse)");
    // The replaced words fill the same girder pattern, while the numbers are still converted from
    // metres, so 0.5 becomes 500.
    EXPECT_EQ(section_description(AsymmetricI{.height = 0.5,
                                              .top_flange_width = 0.2,
                                              .top_flange_thickness = 0.02,
                                              .bottom_flange_width = 0.2,
                                              .bottom_flange_thickness = 0.02,
                                              .web_thickness = 0.01},
                                  LengthUnit::mm, words),
              "Träger 500, oben 200\u00D720, unten 200\u00D720, Steg 10 mm");
    EXPECT_EQ(section_description(BuiltUp{}, LengthUnit::mm, words), "Zusammengesetzt");
}

TEST(SectionDescription, DimensionHelpers) {
    const std::vector<double> values = {0.2, 0.0071, 1.23456};
    // 1.23456 m is 1234.56 mm, which rounds to four significant digits as 1235; in cm the same
    // value gives 123.5.
    EXPECT_EQ(format_dimensions(values, LengthUnit::mm), (std::vector<std::string>{"200", "7.1", "1235"}));
    EXPECT_EQ(join_dimensions(values, LengthUnit::cm), "20\u00D70.71\u00D7123.5");
    // Joining no values gives an empty string rather than a lone separator.
    EXPECT_EQ(join_dimensions({}, LengthUnit::cm), "");
    const std::vector<std::pair<std::size_t, std::string>> groups = {{1, "A"}, {3, "B"}, {0, "C"}};
    // Each group is a count and a text. A count of 3 gets the "3×" prefix, while counts of 1 and 0
    // both print the text alone.
    EXPECT_EQ(format_part_groups(groups), (std::vector<std::string>{"A", "3\u00D7 B", "C"}));
}

}  // namespace
}  // namespace kx::core
