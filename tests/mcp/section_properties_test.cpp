// Tests of the section properties object: values from the closed forms of a rectangle, the quarter
// turn, the generic shape without dimensions, and the null for values that are not finite.
#include "cli/mcp/section_properties.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "cli/documents/json_text.hpp"

namespace kx::mcp {
namespace {

// Every section built here has id 1 and name S; only the shape and the quarter turn vary.
core::Section section_of(core::SectionShape shape, bool rotated) {
    core::Section section;
    section.id = 1;
    section.name = "S";
    section.shape = std::move(shape);
    section.rotated_90 = rotated;
    return section;
}

TEST(SectionPropertiesJson, RectangleGivesItsClosedFormsAndTheTurnExchangesTheAxes) {
    const double major = 0.2 * 0.4 * 0.4 * 0.4 / 12.0;  // b·h³/12 = 1.0666…e-3 m⁴
    const double minor = 0.4 * 0.2 * 0.2 * 0.2 / 12.0;  // h·b³/12 = 2.6666…e-4 m⁴
    const nlohmann::json upright = section_properties_json(section_of(core::Rectangular{0.2, 0.4}, false));
    EXPECT_DOUBLE_EQ(upright["h"].get<double>(), 0.4);
    EXPECT_DOUBLE_EQ(upright["b"].get<double>(), 0.2);
    EXPECT_DOUBLE_EQ(upright["A"].get<double>(), 0.08);
    EXPECT_DOUBLE_EQ(upright["I"].get<double>(), major);
    EXPECT_NEAR(upright["I"].get<double>(), 1.0666666666666667e-3, 1e-18);
    EXPECT_DOUBLE_EQ(upright["A_s"].get<double>(), 5.0 / 6.0 * 0.08);
    EXPECT_DOUBLE_EQ(upright["I_out_of_plane"].get<double>(), minor);

    const nlohmann::json turned = section_properties_json(section_of(core::Rectangular{0.2, 0.4}, true));
    EXPECT_DOUBLE_EQ(turned["h"].get<double>(), 0.2);
    EXPECT_DOUBLE_EQ(turned["b"].get<double>(), 0.4);
    EXPECT_DOUBLE_EQ(turned["A"].get<double>(), 0.08);
    EXPECT_DOUBLE_EQ(turned["I"].get<double>(), minor);
    EXPECT_DOUBLE_EQ(turned["A_s"].get<double>(), 5.0 / 6.0 * 0.08);
    EXPECT_DOUBLE_EQ(turned["I_out_of_plane"].get<double>(), major);
}

// With these numbers, A = 0.003 + 0.17 · 0.01 = 0.0047. Upright, A_s is the web's 0.185 · 0.01 =
// 0.00185. Turned, it is 0.0047 − 0.0017 = 0.003, the flange area.
TEST(SectionPropertiesJson, TurnedChannelTakesTheShearAreaOfTheOtherAxis) {
    // A plain channel (r = 0) 0.2 × 0.1, t_w 0.01, t_f 0.015: web shear area (h − t_f)·t_w, flange shear
    // area A − (h − 2t_f)·t_w with A = 2·b·t_f + (h − 2t_f)·t_w.
    const core::Section upright = section_of(core::Channel{0.2, 0.1, 0.01, 0.015, 0.0}, false);
    const core::Section turned = section_of(core::Channel{0.2, 0.1, 0.01, 0.015, 0.0}, true);
    const double area = 2.0 * 0.1 * 0.015 + (0.2 - 0.03) * 0.01;
    EXPECT_NEAR(section_properties_json(upright)["A_s"].get<double>(), (0.2 - 0.015) * 0.01, 1e-15);
    EXPECT_NEAR(section_properties_json(turned)["A_s"].get<double>(), area - (0.2 - 0.03) * 0.01, 1e-15);
}

TEST(SectionPropertiesJson, GenericSectionHasNoDimensionsAndTurnedNoInPlaneMoment) {
    const nlohmann::json upright = section_properties_json(section_of(core::Generic{0.01, 2e-5}, false));
    EXPECT_EQ(upright, (nlohmann::json{{"h", nullptr}, {"b", nullptr}, {"A", 0.01}, {"I", 2e-5}, {"A_s", nullptr},
                                       {"I_out_of_plane", nullptr}}));
    const nlohmann::json turned = section_properties_json(section_of(core::Generic{0.01, 2e-5}, true));
    EXPECT_EQ(turned, (nlohmann::json{{"h", nullptr}, {"b", nullptr}, {"A", 0.01}, {"I", nullptr}, {"A_s", nullptr},
                                      {"I_out_of_plane", nullptr}}));
}

TEST(SectionPropertiesJson, ValuesThatAreNotFiniteBecomeNullAndKeysPrintInByteOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN width makes every value computed from b null, while h, which does not depend on it,
    // stays 0.4.
    const nlohmann::json broken = section_properties_json(section_of(core::Rectangular{nan, 0.4}, false));
    for (const char* key : {"b", "A", "I", "A_s", "I_out_of_plane"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(broken[key].is_null());
    }
    EXPECT_DOUBLE_EQ(broken["h"].get<double>(), 0.4);
    // An infinite area is written as null too, not as a number.
    const nlohmann::json infinite = section_properties_json(section_of(core::Generic{std::numeric_limits<double>::infinity(), 1.0}, false));
    EXPECT_TRUE(infinite["A"].is_null());

    // Byte order puts upper-case keys first: A, A_s, I, I_out_of_plane, b, h. For 0.5 × 2.0: A =
    // 1.0, A_s = 5/6, I = 0.5 · 8/12 = 1/3, and I_out_of_plane = 2 · 0.125/12 ≈ 0.0208.
    EXPECT_EQ(cli::json_compact(section_properties_json(section_of(core::Rectangular{0.5, 2.0}, false))),
              R"({"A":1.0,"A_s":0.8333333333333334,"I":0.3333333333333333,"I_out_of_plane":0.020833333333333332,)"
              R"("b":0.5,"h":2.0})");
}

}  // namespace
}  // namespace kx::mcp
