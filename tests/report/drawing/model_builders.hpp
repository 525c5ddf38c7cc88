// Small models for the drawing tests, built through the store from the shared entity builders.
#pragma once

#include <gtest/gtest.h>

#include "core/model/entities.hpp"
#include "core/model/store.hpp"
#include "support/builders.hpp"

namespace kx::report::testing {

inline void add_test_node(core::Model& model, core::EntityId id, double x, double y) {
    ASSERT_TRUE(core::add_node(model, core::testing::node(id, x, y)).has_value());
}

inline void add_test_member(core::Model& model, core::EntityId id, core::EntityId start, core::EntityId end,
                            core::ElementKind type = core::ElementKind::frame2d, core::EndReleases releases = {}) {
    core::Member member = core::testing::frame(id, start, end);
    member.type = type;
    member.releases = releases;
    ASSERT_TRUE(core::add_member(model, member).has_value());
}

/// A 6 m beam from (0, 0) to (6, 0): nodes 1 and 2, member 1.
inline core::Model six_metre_beam() {
    core::Model model;
    add_test_node(model, 1, 0.0, 0.0);
    add_test_node(model, 2, 6.0, 0.0);
    add_test_member(model, 1, 1, 2);
    return model;
}

}  // namespace kx::report::testing
