// Tests of the catalogue search tool: counts and order of matches, families and kinds, limits, the
// messages, and the SI values of the catalogue checked against published section tables.
#include "cli/mcp/catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::mcp {
namespace {

// Runs list_catalog and parses its JSON text. On an error it records a non-fatal failure carrying
// the tool's message and returns null, so the calling test goes on and its later expectations
// report the mismatch.
nlohmann::json search(CatalogKind kind, std::string_view query = "", std::uint32_t limit = catalog_limit_default,
                      std::optional<std::string_view> family = std::nullopt) {
    // list_catalog yields either the reply as JSON text or an error message, never both.
    const auto text = list_catalog(kind, query, limit, family);
    if (!text) {
        ADD_FAILURE() << text.error();
        return nullptr;
    }
    return nlohmann::json::parse(*text);
}

// Collects the "name" of each entry of one catalogue object in reply order, so comparing with a
// vector checks the order of the matches as well as which ones matched.
std::vector<std::string> names(const nlohmann::json& result) {
    std::vector<std::string> out;
    for (const nlohmann::json& entry : result["entries"]) out.push_back(entry["name"].get<std::string>());
    return out;
}

// The query is always empty and the limit the default, so only kind and family can cause the
// error. A success becomes the text "(no error)", so a wrong expectation prints a readable
// mismatch.
std::string error_of(CatalogKind kind, std::optional<std::string_view> family) {
    const auto text = list_catalog(kind, "", catalog_limit_default, family);
    return text ? std::string("(no error)") : text.error();
}

// With no query and no family, all 23 grades fit under the default limit but the 167 profiles do
// not. The total still counts all 167, truncated turns true, and exactly 50 entries come back,
// starting with the IPE family.
TEST(ListCatalog, WithoutArgumentsListsEveryGradeAndTheFirstFiftyProfiles) {
    const nlohmann::json reply = search(CatalogKind::all);
    EXPECT_EQ(reply["materials"]["total"], 23);
    EXPECT_EQ(reply["materials"]["truncated"], false);
    EXPECT_EQ(reply["materials"]["entries"].size(), 23u);
    EXPECT_EQ(reply["sections"]["total"], 167);
    EXPECT_EQ(reply["sections"]["truncated"], true);
    ASSERT_EQ(reply["sections"]["entries"].size(), 50u);
    EXPECT_EQ(reply["sections"]["entries"][0]["family"], "IPE");
    // The units object is compared whole, so any added, removed or renamed unit key fails here.
    // Every number in the entries is in these SI units.
    EXPECT_EQ(reply["units"], (nlohmann::json{{"length", "m"},
                                              {"area", "m^2"},
                                              {"inertia", "m^4"},
                                              {"modulus", "Pa"},
                                              {"density", "kg/m^3"},
                                              {"thermal_expansion", "1/K"},
                                              {"mass_per_length", "kg/m"}}));
    // The note is compared character for character, including the steel density used for
    // mass_per_length.
    EXPECT_EQ(reply["section_note"],
              "Major-axis properties; I bends about the horizontal axis, A_s is the shear area for a load parallel "
              "to the web (EN 1993-1-1 6.2.6(3)). mass_per_length = 7850 kg/m^3 x A.");
}

TEST(ListCatalog, QueryWordsMustAllOccurInTheNameInAnyOrder) {
    // The lower-case word "c30" matches both "C30/37" and "C30", so matching folds case. The
    // concrete grade comes before the timber one, as the family fields confirm.
    EXPECT_EQ(names(search(CatalogKind::materials, "c30")["materials"]), (std::vector<std::string>{"C30/37", "C30"}));
    EXPECT_EQ(search(CatalogKind::materials, "c30")["materials"]["entries"][0]["family"], "concrete");
    EXPECT_EQ(search(CatalogKind::materials, "c30")["materials"]["entries"][1]["family"], "timber");

    // One word matches seven profile names in seven families, listed family by family. It matches
    // no grade name, so materials stay at total 0.
    const nlohmann::json three_hundred = search(CatalogKind::all, "300");
    EXPECT_EQ(names(three_hundred["sections"]),
              (std::vector<std::string>{"IPE 300", "HEA 300", "HEB 300", "IPN 300", "UPE 300", "SHS 300×12.5",
                                        "RHS 300×200×10"}));
    EXPECT_EQ(three_hundred["materials"]["total"], 0);
    // Both word orders give the single IPE 300, so each word is matched on its own rather than as
    // a phrase.
    EXPECT_EQ(names(search(CatalogKind::all, "300 ipe")["sections"]), (std::vector<std::string>{"IPE 300"}));
    EXPECT_EQ(names(search(CatalogKind::all, "ipe 300")["sections"]), (std::vector<std::string>{"IPE 300"}));

    // The profile search reads a letter x as the multiplication sign.
    EXPECT_EQ(names(search(CatalogKind::sections, "48.3x3.2")["sections"]), (std::vector<std::string>{"CHS 48.3×3.2"}));
    // White space alone is no word.
    EXPECT_EQ(search(CatalogKind::all, " \t ")["sections"]["total"], 167);
    // The description and the family name are not searched.
    EXPECT_EQ(search(CatalogKind::all, "steel")["materials"]["total"], 0);
}

TEST(ListCatalog, FamilyIsTrimmedFoldedAndRestrictsTheSearchToItsCatalogue) {
    // " Steel " with blanks and a capital still selects steel: 6 grades, all of family steel. The
    // sections object is still present, empty, with total 0 and truncated false.
    const nlohmann::json steel = search(CatalogKind::all, "", catalog_limit_default, " Steel ");
    EXPECT_EQ(steel["materials"]["total"], 6);
    EXPECT_EQ(steel["materials"]["entries"].size(), 6u);
    for (const nlohmann::json& entry : steel["materials"]["entries"]) EXPECT_EQ(entry["family"], "steel");
    EXPECT_EQ(steel["sections"], (nlohmann::json{{"total", 0}, {"truncated", false}, {"entries", nlohmann::json::array()}}));

    // A limit of 500 is above the 167 profiles, so every IPE entry comes back and each is checked.
    // A profile family leaves materials at total 0.
    const nlohmann::json ipe = search(CatalogKind::all, "", 500, "ipe");
    EXPECT_EQ(ipe["materials"]["total"], 0);
    ASSERT_GT(ipe["sections"]["total"].get<int>(), 0);
    for (const nlohmann::json& entry : ipe["sections"]["entries"]) EXPECT_EQ(entry["family"], "IPE");

    // A kind of sections still keeps a materials object, with total 0 and truncated false.
    const nlohmann::json sections_only = search(CatalogKind::sections);
    EXPECT_EQ(sections_only["materials"]["total"], 0);
    EXPECT_EQ(sections_only["materials"]["truncated"], false);
}

// Truncated means entries were cut: with limit 1 the total stays 23 and truncated is true. A limit
// of exactly 23 cuts nothing, and 500 returns all 167 profiles.
TEST(ListCatalog, LimitCutsTheEntriesButNotTheTotal) {
    const nlohmann::json one = search(CatalogKind::materials, "", 1);
    EXPECT_EQ(one["materials"]["total"], 23);
    EXPECT_EQ(one["materials"]["truncated"], true);
    EXPECT_EQ(one["materials"]["entries"].size(), 1u);
    const nlohmann::json exact = search(CatalogKind::materials, "", 23);
    EXPECT_EQ(exact["materials"]["truncated"], false);
    EXPECT_EQ(exact["materials"]["entries"].size(), 23u);
    const nlohmann::json all = search(CatalogKind::sections, "", 500);
    EXPECT_EQ(all["sections"]["entries"].size(), 167u);
    EXPECT_EQ(all["sections"]["truncated"], false);
}

TEST(ListCatalog, Messages) {
    const std::string families =
        "steel, concrete, timber, aluminium, masonry, IPE, HEA, HEB, IPN, UPE, CHS, SHS, RHS, L-equal, L-unequal";
    // Kind parsing is exact: "Materials" with a capital and the empty string both fail, while an
    // absent kind means all.
    EXPECT_EQ(catalog_kind_from_text("Materials").error(), "`kind` must be one of: materials, sections, all");
    EXPECT_EQ(catalog_kind_from_text("").error(), "`kind` must be one of: materials, sections, all");
    EXPECT_EQ(catalog_kind_from_text(std::nullopt), CatalogKind::all);
    EXPECT_EQ(catalog_kind_from_text("all"), CatalogKind::all);
    EXPECT_EQ(catalog_kind_from_text("materials"), CatalogKind::materials);
    EXPECT_EQ(catalog_kind_from_text("sections"), CatalogKind::sections);

    struct Case {
        CatalogKind kind;
        std::string_view family;
        std::string message;
    };
    // A family of the wrong kind gets its own message. An unknown one lists all 15 families in one
    // fixed order, and so does the empty string and " HEM ", whose blanks are kept in the message
    // as given.
    const Case cases[] = {
        {CatalogKind::materials, "IPE", "`family` names a profile family, which `kind: materials` excludes"},
        {CatalogKind::sections, "timber", "`family` names a material family, which `kind: sections` excludes"},
        {CatalogKind::all, "", "unknown `family` ``; expected one of: " + families},
        {CatalogKind::sections, " HEM ", "unknown `family` ` HEM `; expected one of: " + families},
        {CatalogKind::materials, "steels", "unknown `family` `steels`; expected one of: " + families},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // SCOPED_TRACE prints the family of a failing case next to the mismatch.
        EXPECT_EQ(error_of(c.kind, c.family), c.message);
    }
}

// The tool reads its own arguments in the order kind, query, limit, family; the first failure is reported.
TEST(RunListCatalog, MessagesInReadingOrder) {
    using nlohmann::json;
    const std::string families =
        "steel, concrete, timber, aluminium, masonry, IPE, HEA, HEB, IPN, UPE, CHS, SHS, RHS, L-equal, L-unequal";
    // These shared message strings let several cases expect the same text, showing which check
    // stopped the reading.
    const std::string limit = "`limit` must be an integer in 1..=500";
    const std::string kind = "`kind` must be one of: materials, sections, all";
    struct Case {
        const char* name;
        json arguments;
        std::string message;
    };
    // Non-integer forms of limit, the float 50.0 or the string "5", give the same range message as
    // 0 and 501. The last two cases put a bad kind or a bad limit before a bad family and expect
    // the earlier argument's message.
    const Case cases[] = {
        {"not an object", json::array(), "`arguments` must be a JSON object"},
        {"unknown key", {{"kinds", "all"}}, "unknown argument `kinds`; expected one of: kind, family, query, limit"},
        {"limit 0", {{"limit", 0u}}, limit},
        {"limit 501", {{"limit", 501u}}, limit},
        {"limit 50.0", {{"limit", 50.0}}, limit},
        {"limit text", {{"limit", "5"}}, limit},
        {"kind capital", {{"kind", "Materials"}}, kind},
        {"kind not text", {{"kind", 1u}}, "`kind` must be a string"},
        {"query not text", {{"query", 300u}}, "`query` must be a string"},
        {"family of the other kind", {{"kind", "materials"}, {"family", "IPE"}},
         "`family` names a profile family, which `kind: materials` excludes"},
        {"empty family", {{"family", ""}}, "unknown `family` ``; expected one of: " + families},
        {"bad kind before bad family", {{"kind", "beams"}, {"family", "oak"}}, kind},
        {"bad limit before bad family", {{"limit", 0u}, {"family", "oak"}}, limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = run_list_catalog(c.arguments);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.message);
    }

    // An empty object gives exactly the reply of list_catalog with every default. A null for each
    // argument is read as absent and gives the same result.
    const auto defaults = run_list_catalog(json::object());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, *list_catalog(CatalogKind::all, "", catalog_limit_default, std::nullopt));
    const auto nulls = run_list_catalog({{"kind", nullptr}, {"query", nullptr}, {"limit", nullptr}, {"family", nullptr}});
    EXPECT_EQ(nulls, defaults);
    // Through the tool, a family with blanks and a capital is trimmed and folded too: 6 steel
    // grades and 0 profiles.
    const auto steel = run_list_catalog({{"family", " Steel "}});
    ASSERT_TRUE(steel);
    EXPECT_EQ(nlohmann::json::parse(*steel)["materials"]["total"], 6);
    EXPECT_EQ(nlohmann::json::parse(*steel)["sections"]["total"], 0);
}

TEST(ListCatalog, GradesCarryTheConvertedCatalogueValues) {
    // Takes the first steel grade under limit 50. The values are compared exactly, so they must be
    // the catalogue figures in SI without rounding drift, for example 210 GPa as 2.1e11 Pa.
    const nlohmann::json steel = search(CatalogKind::materials, "", 50, "steel")["materials"]["entries"][0];
    EXPECT_EQ(steel["E"].get<double>(), 2.1e11);
    EXPECT_EQ(steel["alpha"].get<double>(), 1.2e-5);
    EXPECT_EQ(steel["rho"].get<double>(), 7850.0);
    EXPECT_EQ(steel["nu"].get<double>(), 0.3);
    EXPECT_TRUE(steel["description"].is_string());

    // 10 × 1e-6 in double precision, not the double nearest 1e-5; printed in its shortest exact form.
    const auto text = list_catalog(CatalogKind::materials, "C30/37", 50, std::nullopt);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\"alpha\": 9.999999999999999e-6"), std::string::npos) << *text;
    const auto s235 = list_catalog(CatalogKind::materials, "S235", 50, std::nullopt);
    ASSERT_TRUE(s235.has_value());
    // An integer-valued double keeps ".0", so 2.1e11 prints as 210000000000.0 and reads back as a
    // floating value.
    EXPECT_NE(s235->find("\"E\": 210000000000.0"), std::string::npos) << *s235;
}

TEST(ListCatalog, Ipe300AgreesWithThePublishedSectionTable) {
    // The query "IPE 300" matches exactly one profile. Its h and b are 300 mm and 150 mm given in
    // metres.
    const nlohmann::json entries = search(CatalogKind::sections, "IPE 300")["sections"]["entries"];
    ASSERT_EQ(entries.size(), 1u);
    const nlohmann::json& ipe = entries[0];
    EXPECT_EQ(ipe["name"], "IPE 300");
    EXPECT_EQ(ipe["family"], "IPE");
    EXPECT_DOUBLE_EQ(ipe["h"].get<double>(), 0.3);
    EXPECT_DOUBLE_EQ(ipe["b"].get<double>(), 0.15);
    // Published: A 53.81 cm², I_y 8356 cm⁴, I_z 603.8 cm⁴, A_vz 25.68 cm², 42.2 kg/m.
    EXPECT_NEAR(ipe["A"].get<double>(), 53.81e-4, 0.005 * 53.81e-4);
    EXPECT_NEAR(ipe["I"].get<double>(), 8356e-8, 0.005 * 8356e-8);
    EXPECT_NEAR(ipe["I_out_of_plane"].get<double>(), 603.8e-8, 0.005 * 603.8e-8);
    EXPECT_NEAR(ipe["A_s"].get<double>(), 25.68e-4, 0.005 * 25.68e-4);
    // mass_per_length is 7850 times A with no further rounding, so the equality is exact. With A
    // near 53.81e-4 m² that is about 42.24 kg/m, inside the 0.211 kg/m (0.5 %) margin around 42.2.
    EXPECT_DOUBLE_EQ(ipe["mass_per_length"].get<double>(), 7850.0 * ipe["A"].get<double>());
    EXPECT_NEAR(ipe["mass_per_length"].get<double>(), 42.2, 0.005 * 42.2);
}

TEST(ListCatalog, FamilyTableFoldsAsciiCaseOnly) {
    // There are 15 family names. The lookup folds ASCII letters, so "l-UNEQUAL" finds "L-unequal",
    // but it does not trim: " steel" fails here, although list_catalog accepts " Steel ", so the
    // trimming happens before this lookup.
    EXPECT_EQ(family_names().size(), 15u);
    const auto table = catalog_families();
    EXPECT_EQ(find_catalog_family(table, "l-UNEQUAL")->name, "L-unequal");
    EXPECT_EQ(find_catalog_family(table, "MASONRY")->name, "masonry");
    EXPECT_FALSE(find_catalog_family(table, " steel").has_value());
    EXPECT_FALSE(find_catalog_family(table, "ıpe").has_value());  // dotless i is not folded
}

}  // namespace
}  // namespace kx::mcp
