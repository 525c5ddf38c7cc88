// Elements from the model's members, and elements re-issued with axial forces.
#include "fem/elements/build.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/builders.hpp"
#include "fem/elements/frame.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;
using core::EntityKind;

// Wraps an element-level error with the member id, the form in which build_elements and
// with_axial_force report failures of one member.
FemError element_failure(core::EntityId member, ElementError error) {
    return FemError{FemError::Element{member, std::move(error)}};
}

TEST(BuildElement, LengthsAtTheMinimum) {
    // The minimum length is strict: 1e-9 is refused and 1.1e-9 below is accepted, while a zero
    // length fails as too short with its value 0.
    EXPECT_EQ(build_elements(one_member(1e-9, 0.0)).error(),
              element_failure(1, ElementError{ElementError::TooShort{1e-9}}));
    EXPECT_EQ(build_elements(one_member(0.0, 0.0)).error(),
              element_failure(1, ElementError{ElementError::TooShort{0.0}}));
    const auto built = build_elements(one_member(1.1e-9, 0.0));
    ASSERT_TRUE(built.has_value());
    // The accepted length is stored as given, not raised or rounded to the limit.
    EXPECT_EQ(std::get<Element::Frame>((*built)[0].kind).section.length, 1.1e-9);
}

TEST(BuildElement, MissingReferences) {
    core::Model model = one_member(2.0, 0.0);
    model.members[1].end_node = 9;
    // With only the end node broken, node 9 is reported; once the start node is broken too, node 8
    // is reported, so the start node is checked before the end node.
    EXPECT_EQ(build_elements(model).error(), (FemError{FemError::UnknownReference{1, {EntityKind::node, 9}}}));
    model.members[1].start_node = 8;
    EXPECT_EQ(build_elements(model).error(), (FemError{FemError::UnknownReference{1, {EntityKind::node, 8}}}));
    // Rebuilt so both node references are valid again and only the material reference fails.
    model = one_member(2.0, 0.0);
    model.members[1].material_id = 4;
    EXPECT_EQ(build_elements(model).error(), (FemError{FemError::UnknownReference{1, {EntityKind::material, 4}}}));
}

TEST(BuildElement, TimoshenkoNeedsAShearArea) {
    // The generic section has no shear area: GA_s counts as NaN.
    core::Model model = one_member(2.0, 0.0, 3.0, 5.0);
    // Member 3 sorts after member 1, so its element is index 1 in the built vectors below.
    model.members[3] = frame(3, 1, 2);
    model.members[3].theory = core::BeamTheory::timoshenko;
    const auto refused = build_elements(model);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_fem_error(refused.error()), "member 3: GA_s = NaN must be finite and positive");

    model.members[3].theory = core::BeamTheory::euler_bernoulli;
    const auto built = build_elements(model);
    ASSERT_TRUE(built.has_value());
    // Euler-Bernoulli does not need the shear area, and its shear flexibility is exactly zero.
    EXPECT_EQ(std::get<Element::Frame>((*built)[1].kind).section.shear_flexibility, 0.0);

    // A rectangle 0.1 × 0.2 of E = 2e11, ν = 0.25: G = 8e10, A_s = 5/6 · 0.02, EI = 2e11 · 0.1 · 0.2³ / 12.
    model.sections[2] = core::Section{.id = 2, .name = "R", .shape = core::Rectangular{0.1, 0.2}};
    model.materials[2] = unit_material(2);
    model.materials[2].young_modulus = 2e11;
    model.members[3].theory = core::BeamTheory::timoshenko;
    model.members[3].section_id = 2;
    model.members[3].material_id = 2;
    const auto timoshenko = build_elements(model);
    ASSERT_TRUE(timoshenko.has_value());
    // 0.2³ = 0.008, so EI = 2e11·0.1·0.008/12 ≈ 1.333e7 and GA_s = 8e10·0.02·5/6 ≈ 1.333e9; their
    // ratio, the shear flexibility, is 0.01, checked to a relative 1e-9.
    const double ei = 2e11 * 0.1 * 0.008 / 12.0;
    const double ga_s = 8e10 * 0.02 * 5.0 / 6.0;
    EXPECT_NEAR(std::get<Element::Frame>((*timoshenko)[1].kind).section.shear_flexibility, ei / ga_s,
                1e-9 * ei / ga_s);
}

TEST(BuildElement, ZeroBendingStiffnessOnlyForAxialBars) {
    core::Model model = one_member(2.0, 0.0, 3.0, 0.0);
    // The third and fourth arguments give EA = 3 and EI = 0, as the truss's EA below and the
    // reported EI show.
    EXPECT_EQ(build_elements(model).error(), element_failure(1, ElementError{ElementError::InvalidProperty{"EI", 0.0}}));
    // Both end moments released on a section without second moment: an axial bar, built as a truss.
    model.members[1].releases.start_moment = true;
    model.members[1].releases.end_moment = true;
    const auto built = build_elements(model);
    ASSERT_TRUE(built.has_value());
    ASSERT_TRUE(std::holds_alternative<Element::Truss>((*built)[0].kind));
    EXPECT_EQ(std::get<Element::Truss>((*built)[0].kind).section.ea, 3.0);
}

TEST(BuildElement, ReleasesAreCopiedAndTested) {
    core::Model model = one_member(2.0, 0.0);
    model.members[1].releases.start_moment = true;
    const auto built = build_elements(model);
    ASSERT_TRUE(built.has_value());
    // The start moment release lands in slot 2 of the six-entry release array.
    EXPECT_TRUE(std::get<Element::Frame>((*built)[0].kind).section.releases[2]);
    model.members[1].releases.start_axial = true;
    model.members[1].releases.end_axial = true;
    // Releasing the axial force at both ends is refused as a mechanism, even though the start
    // moment release alone was accepted.
    EXPECT_EQ(build_elements(model).error(), element_failure(1, ElementError{ElementError::ReleaseMechanism{}}));
}

TEST(WithAxialForce, NonFiniteForcesAndLostStiffness) {
    // L = 1, EI = 1, start moment released: fine at −29 N, the released stiffness vanishes at −30 N.
    core::Model model = one_member(1.0, 0.0, 100.0, 1.0);
    model.members[1].releases.start_moment = true;
    const Element element = build_elements(model).value()[0];
    // The released rotation's own stiffness 4EI/L + 4NL/30 is 4 + 4N/30 here: about 0.13 at −29
    // and exactly 0 at −30, where the refusal starts.
    EXPECT_TRUE(with_axial_force(element, -29.0).has_value());
    EXPECT_EQ(with_axial_force(element, -30.0).error(),
              element_failure(1, ElementError{ElementError::ReleasedDofsLoseStiffness{-30.0}}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto refused = with_axial_force(element, nan);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_fem_error(refused.error()), "member 1: axial force NaN N is not finite");
    // Infinity is refused like NaN; a finite force is stored unchanged on the re-issued copy.
    EXPECT_FALSE(with_axial_force(element, std::numeric_limits<double>::infinity()).has_value());
    const Element carried = with_axial_force(element, 12.5).value();
    EXPECT_EQ(std::get<Element::Frame>(carried.kind).section.axial_force, 12.5);
}

TEST(WithAxialForce, CountsOfForcesAndElements) {
    core::Model model = one_member(1.0, 0.0);
    model.nodes[3] = node(3, 2.0, 0.0);
    model.nodes[4] = node(4, 3.0, 0.0);
    model.members[2] = frame(2, 2, 3);
    model.members[3] = frame(3, 3, 4);
    model.members[3].type = core::ElementKind::truss2d;
    const std::vector<Element> elements = build_elements(model).value();
    const double two[] = {1.0, 2.0};
    // Three elements need three forces: set_axial_forces refuses two, while with_axial_forces
    // pairs them and returns only the first two elements.
    EXPECT_EQ(set_axial_forces(elements, two).error(), (FemError{FemError::DimensionMismatch{"axial force count", 3, 2}}));
    const auto paired = with_axial_forces(elements, two);
    ASSERT_TRUE(paired.has_value());
    ASSERT_EQ(paired->size(), 2u);
    EXPECT_EQ(std::get<Element::Frame>((*paired)[1].kind).section.axial_force, 2.0);
    const double three[] = {1.0, 2.0, -3.0};
    // The third force reaches the truss built from member 3, whose type was set to truss2d.
    EXPECT_EQ(std::get<Element::Truss>(set_axial_forces(elements, three).value()[2].kind).section.axial_force, -3.0);
}

TEST(FindElement, FindsByMemberIdWithGaps) {
    core::Model model = one_member(1.0, 0.0);
    // Members 1, 5 and 9 leave gaps in the ids; each must still be found by its id, and absent ids
    // give nullptr.
    model.members[5] = frame(5, 2, 1);
    model.members[9] = frame(9, 1, 2);
    const std::vector<Element> elements = build_elements(model).value();
    EXPECT_EQ(find_element(elements, 5)->member(), 5u);
    EXPECT_EQ(find_element(elements, 9)->member(), 9u);
    EXPECT_EQ(find_element(elements, 4), nullptr);
    // An empty element list also yields nullptr.
    EXPECT_EQ(find_element({}, 1), nullptr);
}

}  // namespace
}  // namespace kx::fem
