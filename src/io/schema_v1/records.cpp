// io/schema_v1/records.cpp: the keys of the shape dimensions, in the file's order.
#include "io/schema_v1/records.hpp"

#include <initializer_list>

namespace kx::io {

namespace {

// Copies the listed pairs into `items` in the order given and counts them in `count`. Each call
// below passes at most seven pairs, which is the capacity of `items`; `tapered_i` is the longest
// and fills it exactly.
ShapeDimensions dimensions(std::initializer_list<NamedNumber> named) {
    ShapeDimensions result;
    for (const NamedNumber& n : named) result.items[result.count++] = n;
    return result;
}

// Has one overload per `ShapeV1` alternative, each listing that shape's numbers in the file's key
// order. The writer emits keys in this order and the saver checks them in it, so reordering an
// entry here reorders the saved file. The keys are string literals, so the `string_view`s stored
// in `NamedNumber` stay valid after the call returns.
struct DimensionsOf {
    ShapeDimensions operator()(const ShapeV1::Rectangular& s) const {
        return dimensions({{"width", s.width}, {"height", s.height}});
    }
    ShapeDimensions operator()(const ShapeV1::Circular& s) const { return dimensions({{"diameter", s.diameter}}); }
    ShapeDimensions operator()(const ShapeV1::Generic& s) const {
        return dimensions({{"area", s.area}, {"inertia", s.inertia}});
    }
    ShapeDimensions operator()(const ShapeV1::IProfile& s) const {
        return dimensions({{"height", s.height},
                           {"flange_width", s.flange_width},
                           {"web_thickness", s.web_thickness},
                           {"flange_thickness", s.flange_thickness},
                           {"root_radius", s.root_radius}});
    }
    ShapeDimensions operator()(const ShapeV1::TaperedI& s) const {
        return dimensions({{"height", s.height},
                           {"flange_width", s.flange_width},
                           {"web_thickness", s.web_thickness},
                           {"flange_thickness", s.flange_thickness},
                           {"root_radius", s.root_radius},
                           {"toe_radius", s.toe_radius},
                           {"flange_slope", s.flange_slope}});
    }
    ShapeDimensions operator()(const ShapeV1::Channel& s) const {
        return dimensions({{"height", s.height},
                           {"flange_width", s.flange_width},
                           {"web_thickness", s.web_thickness},
                           {"flange_thickness", s.flange_thickness},
                           {"root_radius", s.root_radius}});
    }
    ShapeDimensions operator()(const ShapeV1::TSection& s) const {
        return dimensions({{"height", s.height},
                           {"flange_width", s.flange_width},
                           {"web_thickness", s.web_thickness},
                           {"flange_thickness", s.flange_thickness}});
    }
    ShapeDimensions operator()(const ShapeV1::Angle& s) const {
        return dimensions(
            {{"height", s.height}, {"width", s.width}, {"thickness", s.thickness}, {"root_radius", s.root_radius}});
    }
    ShapeDimensions operator()(const ShapeV1::AsymmetricI& s) const {
        return dimensions({{"height", s.height},
                           {"top_flange_width", s.top_flange_width},
                           {"top_flange_thickness", s.top_flange_thickness},
                           {"bottom_flange_width", s.bottom_flange_width},
                           {"bottom_flange_thickness", s.bottom_flange_thickness},
                           {"web_thickness", s.web_thickness}});
    }
    ShapeDimensions operator()(const ShapeV1::HollowRectangular& s) const {
        return dimensions({{"width", s.width}, {"height", s.height}, {"thickness", s.thickness}});
    }
    ShapeDimensions operator()(const ShapeV1::HollowCircular& s) const {
        return dimensions({{"diameter", s.diameter}, {"thickness", s.thickness}});
    }
    // `built_up` has no numbers of its own because its parts go under `parts`. It returns a
    // default `ShapeDimensions` with `count` 0, so a loop over it visits nothing.
    ShapeDimensions operator()(const ShapeV1::BuiltUp&) const { return {}; }
};

}  // namespace

// `std::visit` picks the overload for the variant's active alternative. For example, a `Circular`
// with diameter 0.3 yields `count` 1 and the single item {"diameter", 0.3}.
ShapeDimensions shape_v1_dimensions(const ShapeV1& shape) { return std::visit(DimensionsOf{}, shape.value); }

}  // namespace kx::io
