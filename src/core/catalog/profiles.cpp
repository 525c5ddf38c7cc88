// core/catalog/profiles.cpp: the profile tables (millimetres, as published) and their conversion to shapes.
#include "core/catalog/profiles.hpp"

#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace kx::core {
namespace {

// Rows as tabulated, in mm. The name carries the family letters and, for hollow and angle
// sections, the dimensions joined by × (U+00D7).
struct IRow {  // IPE, HEA, HEB, UPE
    // Read as mm. `h` is the height, `b` the flange width, `t_w` and `t_f` the web and flange
    // thicknesses, and `r` the root radius.
    std::string_view name;
    double h, b, t_w, t_f, r;
};
// `r_1` becomes the root radius and `r_2` the toe radius in `tapered_shape`. The flange slope
// comes from `ipn_flange_slope`, not from the row.
struct TaperedRow {  // IPN
    std::string_view name;
    double h, b, t_w, t_f, r_1, r_2;
};
// `d` is the outside diameter and `t` the wall thickness, in mm.
struct TubeRow {  // CHS
    std::string_view name;
    double d, t;
};
// The single side `b` becomes both width and height.
struct SquareRow {  // SHS
    std::string_view name;
    double b, t;
};
struct BoxRow {  // RHS: height first, as in the name
    std::string_view name;
    double h, b, t;
};
// `h` is the leg height, `b` the leg width, `t` the thickness and `r` the root radius.
struct AngleRow {  // L: height first, as in the name
    std::string_view name;
    double h, b, t, r;
};

// Every IPN flange rises 14 % towards the web.
constexpr double ipn_flange_slope = 0.14;

// The IPE family has 18 rows, built as IProfile shapes. Each array length is counted in
// `profile_count`.
constexpr std::array<IRow, 18> ipe_rows = {{
    {"IPE 80", 80, 46, 3.8, 5.2, 5},
    {"IPE 100", 100, 55, 4.1, 5.7, 7},
    {"IPE 120", 120, 64, 4.4, 6.3, 7},
    {"IPE 140", 140, 73, 4.7, 6.9, 7},
    {"IPE 160", 160, 82, 5, 7.4, 9},
    {"IPE 180", 180, 91, 5.3, 8, 9},
    {"IPE 200", 200, 100, 5.6, 8.5, 12},
    {"IPE 220", 220, 110, 5.9, 9.2, 12},
    {"IPE 240", 240, 120, 6.2, 9.8, 15},
    {"IPE 270", 270, 135, 6.6, 10.2, 15},
    {"IPE 300", 300, 150, 7.1, 10.7, 15},
    {"IPE 330", 330, 160, 7.5, 11.5, 18},
    {"IPE 360", 360, 170, 8, 12.7, 18},
    {"IPE 400", 400, 180, 8.6, 13.5, 21},
    {"IPE 450", 450, 190, 9.4, 14.6, 21},
    {"IPE 500", 500, 200, 10.2, 16, 21},
    {"IPE 550", 550, 210, 11.1, 17.2, 24},
    {"IPE 600", 600, 220, 12, 19, 24},
}};

// The names are labels only. For example, HEA 100 is 96 mm high, and a lookup by shape compares
// the dimensions, not the name.
constexpr std::array<IRow, 19> hea_rows = {{
    {"HEA 100", 96, 100, 5, 8, 12},
    {"HEA 120", 114, 120, 5, 8, 12},
    {"HEA 140", 133, 140, 5.5, 8.5, 12},
    {"HEA 160", 152, 160, 6, 9, 15},
    {"HEA 180", 171, 180, 6, 9.5, 15},
    {"HEA 200", 190, 200, 6.5, 10, 18},
    {"HEA 220", 210, 220, 7, 11, 18},
    {"HEA 240", 230, 240, 7.5, 12, 21},
    {"HEA 260", 250, 260, 7.5, 12.5, 24},
    {"HEA 280", 270, 280, 8, 13, 24},
    {"HEA 300", 290, 300, 8.5, 14, 27},
    {"HEA 320", 310, 300, 9, 15.5, 27},
    {"HEA 340", 330, 300, 9.5, 16.5, 27},
    {"HEA 360", 350, 300, 10, 17.5, 27},
    {"HEA 400", 390, 300, 11, 19, 27},
    {"HEA 450", 440, 300, 11.5, 21, 27},
    {"HEA 500", 490, 300, 12, 23, 27},
    {"HEA 550", 540, 300, 12.5, 24, 27},
    {"HEA 600", 590, 300, 13, 25, 27},
}};

// HEB uses the same row layout and builder as HEA.
constexpr std::array<IRow, 19> heb_rows = {{
    {"HEB 100", 100, 100, 6, 10, 12},
    {"HEB 120", 120, 120, 6.5, 11, 12},
    {"HEB 140", 140, 140, 7, 12, 12},
    {"HEB 160", 160, 160, 8, 13, 15},
    {"HEB 180", 180, 180, 8.5, 14, 15},
    {"HEB 200", 200, 200, 9, 15, 18},
    {"HEB 220", 220, 220, 9.5, 16, 18},
    {"HEB 240", 240, 240, 10, 17, 21},
    {"HEB 260", 260, 260, 10, 17.5, 24},
    {"HEB 280", 280, 280, 10.5, 18, 24},
    {"HEB 300", 300, 300, 11, 19, 27},
    {"HEB 320", 320, 300, 11.5, 20.5, 27},
    {"HEB 340", 340, 300, 12, 21.5, 27},
    {"HEB 360", 360, 300, 12.5, 22.5, 27},
    {"HEB 400", 400, 300, 13.5, 24, 27},
    {"HEB 450", 450, 300, 14, 26, 27},
    {"HEB 500", 500, 300, 14.5, 28, 27},
    {"HEB 550", 550, 300, 15, 29, 27},
    {"HEB 600", 600, 300, 15.5, 30, 27},
}};

// Built as TaperedI shapes with a fixed slope of 0.14.
constexpr std::array<TaperedRow, 21> ipn_rows = {{
    {"IPN 80", 80, 42, 3.9, 5.9, 3.9, 2.3},
    {"IPN 100", 100, 50, 4.5, 6.8, 4.5, 2.7},
    {"IPN 120", 120, 58, 5.1, 7.7, 5.1, 3.1},
    {"IPN 140", 140, 66, 5.7, 8.6, 5.7, 3.4},
    {"IPN 160", 160, 74, 6.3, 9.5, 6.3, 3.8},
    {"IPN 180", 180, 82, 6.9, 10.4, 6.9, 4.1},
    {"IPN 200", 200, 90, 7.5, 11.3, 7.5, 4.5},
    {"IPN 220", 220, 98, 8.1, 12.2, 8.1, 4.9},
    {"IPN 240", 240, 106, 8.7, 13.1, 8.7, 5.2},
    {"IPN 260", 260, 113, 9.4, 14.1, 9.4, 5.6},
    {"IPN 280", 280, 119, 10.1, 15.2, 10.1, 6.1},
    {"IPN 300", 300, 125, 10.8, 16.2, 10.8, 6.5},
    {"IPN 320", 320, 131, 11.5, 17.3, 11.5, 6.9},
    {"IPN 340", 340, 137, 12.2, 18.3, 12.2, 7.3},
    {"IPN 360", 360, 143, 13, 19.5, 13, 7.8},
    {"IPN 380", 380, 149, 13.7, 20.5, 13.7, 8.2},
    {"IPN 400", 400, 155, 14.4, 21.6, 14.4, 8.6},
    {"IPN 450", 450, 170, 16.2, 24.3, 16.2, 9.7},
    {"IPN 500", 500, 185, 18, 27, 18, 10.8},
    {"IPN 550", 550, 200, 19, 30, 19, 11.9},
    {"IPN 600", 600, 215, 21.6, 32.4, 21.6, 13},
}};

constexpr std::array<IRow, 14> upe_rows = {{
    {"UPE 80", 80, 50, 4, 7, 10},
    {"UPE 100", 100, 55, 4.5, 7.5, 10},
    {"UPE 120", 120, 60, 5, 8, 12},
    {"UPE 140", 140, 65, 5, 9, 12},
    {"UPE 160", 160, 70, 5.5, 9.5, 12},
    {"UPE 180", 180, 75, 5.5, 10.5, 12},
    {"UPE 200", 200, 80, 6, 11, 13},
    {"UPE 220", 220, 85, 6.5, 12, 13},
    {"UPE 240", 240, 90, 7, 12.5, 15},
    {"UPE 270", 270, 95, 7.5, 13.5, 15},
    {"UPE 300", 300, 100, 9.5, 15, 15},
    {"UPE 330", 330, 105, 11, 16, 18},
    {"UPE 360", 360, 110, 12, 17, 18},
    {"UPE 400", 400, 115, 13.5, 18, 18},
}};

// The name holds the diameter and thickness joined by "×". Only the numeric fields are converted.
constexpr std::array<TubeRow, 26> chs_rows = {{
    {"CHS 48.3×3.2", 48.3, 3.2},
    {"CHS 48.3×4", 48.3, 4},
    {"CHS 60.3×3.2", 60.3, 3.2},
    {"CHS 60.3×4", 60.3, 4},
    {"CHS 76.1×3.2", 76.1, 3.2},
    {"CHS 76.1×4", 76.1, 4},
    {"CHS 88.9×3.2", 88.9, 3.2},
    {"CHS 88.9×4", 88.9, 4},
    {"CHS 88.9×5", 88.9, 5},
    {"CHS 101.6×4", 101.6, 4},
    {"CHS 114.3×4", 114.3, 4},
    {"CHS 114.3×5", 114.3, 5},
    {"CHS 139.7×5", 139.7, 5},
    {"CHS 139.7×6.3", 139.7, 6.3},
    {"CHS 168.3×6.3", 168.3, 6.3},
    {"CHS 168.3×8", 168.3, 8},
    {"CHS 193.7×8", 193.7, 8},
    {"CHS 219.1×8", 219.1, 8},
    {"CHS 219.1×10", 219.1, 10},
    {"CHS 244.5×10", 244.5, 10},
    {"CHS 273×10", 273, 10},
    {"CHS 323.9×10", 323.9, 10},
    {"CHS 323.9×12.5", 323.9, 12.5},
    {"CHS 355.6×12.5", 355.6, 12.5},
    {"CHS 406.4×12.5", 406.4, 12.5},
    {"CHS 406.4×16", 406.4, 16},
}};

// Because one side feeds both dimensions, width and height are exactly equal, which the
// description code needs to call the box SHS.
constexpr std::array<SquareRow, 19> shs_rows = {{
    {"SHS 40×4", 40, 4},
    {"SHS 50×5", 50, 5},
    {"SHS 60×5", 60, 5},
    {"SHS 70×5", 70, 5},
    {"SHS 80×5", 80, 5},
    {"SHS 80×6.3", 80, 6.3},
    {"SHS 90×6.3", 90, 6.3},
    {"SHS 100×6.3", 100, 6.3},
    {"SHS 100×8", 100, 8},
    {"SHS 120×8", 120, 8},
    {"SHS 140×8", 140, 8},
    {"SHS 150×8", 150, 8},
    {"SHS 150×10", 150, 10},
    {"SHS 160×10", 160, 10},
    {"SHS 180×10", 180, 10},
    {"SHS 200×10", 200, 10},
    {"SHS 200×12.5", 200, 12.5},
    {"SHS 250×12.5", 250, 12.5},
    {"SHS 300×12.5", 300, 12.5},
}};

// The height comes before the width, as in the names.
constexpr std::array<BoxRow, 14> rhs_rows = {{
    {"RHS 60×40×4", 60, 40, 4},
    {"RHS 80×40×4", 80, 40, 4},
    {"RHS 100×50×5", 100, 50, 5},
    {"RHS 120×60×5", 120, 60, 5},
    {"RHS 120×80×6.3", 120, 80, 6.3},
    {"RHS 140×80×6.3", 140, 80, 6.3},
    {"RHS 150×100×6.3", 150, 100, 6.3},
    {"RHS 160×80×6.3", 160, 80, 6.3},
    {"RHS 180×100×8", 180, 100, 8},
    {"RHS 200×100×8", 200, 100, 8},
    {"RHS 200×120×8", 200, 120, 8},
    {"RHS 250×150×10", 250, 150, 10},
    {"RHS 300×200×10", 300, 200, 10},
    {"RHS 400×200×12.5", 400, 200, 12.5},
}};

// Height equals width in each row.
constexpr std::array<AngleRow, 10> l_equal_rows = {{
    {"L 40×40×4", 40, 40, 4, 6},
    {"L 50×50×5", 50, 50, 5, 7},
    {"L 60×60×6", 60, 60, 6, 8},
    {"L 70×70×7", 70, 70, 7, 9},
    {"L 80×80×8", 80, 80, 8, 10},
    {"L 90×90×9", 90, 90, 9, 11},
    {"L 100×100×10", 100, 100, 10, 12},
    {"L 120×120×12", 120, 120, 12, 13},
    {"L 150×150×15", 150, 150, 15, 16},
    {"L 200×200×20", 200, 200, 20, 18},
}};

// Height is the longer leg in each row.
constexpr std::array<AngleRow, 7> l_unequal_rows = {{
    {"L 60×40×6", 60, 40, 6, 6},
    {"L 80×40×6", 80, 40, 6, 7},
    {"L 100×50×8", 100, 50, 8, 9},
    {"L 100×65×7", 100, 65, 7, 10},
    {"L 120×80×10", 120, 80, 10, 11},
    {"L 150×100×10", 150, 100, 10, 12},
    {"L 200×100×10", 200, 100, 10, 15},
}};

// Rounding to a tenth of a millimetre before one division keeps every converted value the double
// nearest the tabulated decimal (48.3 mm → 483 / 10000 = 0.0483), which a product with 1e-3 would not.
double metres(double millimetres) { return std::round(millimetres * 10.0) / 10000.0; }

// Appends one profile per row in table order. Each name is a view into the static table, so it
// stays valid for the whole program.
template <typename Row, typename MakeShape>
void append_rows(std::vector<CatalogProfile>& out, ProfileFamily family, std::span<const Row> rows,
                 MakeShape make_shape) {
    for (const Row& row : rows) out.push_back(CatalogProfile{make_shape(row), row.name, family});
}

// Every length goes through `metres`. For example, IPE 300's web of 7.1 mm becomes round(71) /
// 10000 = 0.0071 m.
SectionShape i_shape(const IRow& row) {
    return IProfile{.height = metres(row.h),
                    .flange_width = metres(row.b),
                    .web_thickness = metres(row.t_w),
                    .flange_thickness = metres(row.t_f),
                    .root_radius = metres(row.r)};
}

// Same fields as `i_shape`, but the result is a Channel.
SectionShape channel_shape(const IRow& row) {
    return Channel{.height = metres(row.h),
                   .flange_width = metres(row.b),
                   .web_thickness = metres(row.t_w),
                   .flange_thickness = metres(row.t_f),
                   .root_radius = metres(row.r)};
}

// The slope is a ratio, so unlike the lengths it is not converted.
SectionShape tapered_shape(const TaperedRow& row) {
    return TaperedI{.height = metres(row.h),
                    .flange_width = metres(row.b),
                    .web_thickness = metres(row.t_w),
                    .flange_thickness = metres(row.t_f),
                    .root_radius = metres(row.r_1),
                    .toe_radius = metres(row.r_2),
                    .flange_slope = ipn_flange_slope};
}

SectionShape tube_shape(const TubeRow& row) {
    return HollowCircular{.diameter = metres(row.d), .thickness = metres(row.t)};
}

// Width and height come from the same `metres(row.b)`, so they compare exactly equal.
SectionShape square_shape(const SquareRow& row) {
    return HollowRectangular{.width = metres(row.b), .height = metres(row.b), .thickness = metres(row.t)};
}

// Width comes from `b` and height from `h`.
SectionShape box_shape(const BoxRow& row) {
    return HollowRectangular{.width = metres(row.b), .height = metres(row.h), .thickness = metres(row.t)};
}

// Both angle tables share this builder.
SectionShape angle_shape(const AngleRow& row) {
    return Angle{.height = metres(row.h),
                 .width = metres(row.b),
                 .thickness = metres(row.t),
                 .root_radius = metres(row.r)};
}

// Picks the table and the shape builder for the family. An enumerator missing from the switch
// would append nothing.
void append_family(std::vector<CatalogProfile>& out, ProfileFamily family) {
    using enum ProfileFamily;
    switch (family) {
        case IPE: append_rows<IRow>(out, family, ipe_rows, i_shape); return;
        case HEA: append_rows<IRow>(out, family, hea_rows, i_shape); return;
        case HEB: append_rows<IRow>(out, family, heb_rows, i_shape); return;
        case IPN: append_rows<TaperedRow>(out, family, ipn_rows, tapered_shape); return;
        case UPE: append_rows<IRow>(out, family, upe_rows, channel_shape); return;
        case CHS: append_rows<TubeRow>(out, family, chs_rows, tube_shape); return;
        case SHS: append_rows<SquareRow>(out, family, shs_rows, square_shape); return;
        case RHS: append_rows<BoxRow>(out, family, rhs_rows, box_shape); return;
        case L_equal: append_rows<AngleRow>(out, family, l_equal_rows, angle_shape); return;
        case L_unequal: append_rows<AngleRow>(out, family, l_unequal_rows, angle_shape); return;
    }
}

// Sets the order in which `catalog_profiles` concatenates the families.
constexpr std::array all_families = {ProfileFamily::IPE, ProfileFamily::HEA,     ProfileFamily::HEB,
                                     ProfileFamily::IPN, ProfileFamily::UPE,     ProfileFamily::CHS,
                                     ProfileFamily::SHS, ProfileFamily::RHS,     ProfileFamily::L_equal,
                                     ProfileFamily::L_unequal};

// The sum of all table lengths, used as the exact reserve size in `catalog_profiles`.
constexpr std::size_t profile_count = ipe_rows.size() + hea_rows.size() + heb_rows.size() + ipn_rows.size() +
                                      upe_rows.size() + chs_rows.size() + shs_rows.size() + rhs_rows.size() +
                                      l_equal_rows.size() + l_unequal_rows.size();
// 18 + 19 + 19 + 21 + 14 + 26 + 19 + 14 + 10 + 7 = 167. A row added to or removed from any table
// fails compilation here until the total is updated.
static_assert(profile_count == 167);

}  // namespace

// The angle families are named with a hyphen ("L-equal", "L-unequal"), unlike their enumerators.
std::string_view profile_family_name(ProfileFamily family) {
    using enum ProfileFamily;
    switch (family) {
        case IPE: return "IPE";
        case HEA: return "HEA";
        case HEB: return "HEB";
        case IPN: return "IPN";
        case UPE: return "UPE";
        case CHS: return "CHS";
        case SHS: return "SHS";
        case RHS: return "RHS";
        case L_equal: return "L-equal";
        case L_unequal: return "L-unequal";
    }
    // Reached only for a value outside the ten enumerators.
    return "";
}

// Holds one family's rows in table order, built anew on each call.
std::vector<CatalogProfile> catalog_family_profiles(ProfileFamily family) {
    std::vector<CatalogProfile> profiles;
    append_family(profiles, family);
    return profiles;
}

// Reserving the asserted total means the vector is allocated once for all 167 profiles.
std::vector<CatalogProfile> catalog_profiles() {
    std::vector<CatalogProfile> profiles;
    profiles.reserve(profile_count);
    for (ProfileFamily family : all_families) append_family(profiles, family);
    return profiles;
}

// The ID is not checked, and the section always starts unrotated, with `rotated_90` false.
Section new_section(EntityId id, std::string_view name, SectionShape shape) {
    return Section{.id = id, .name = std::string(name), .shape = std::move(shape), .rotated_90 = false};
}

}  // namespace kx::core
