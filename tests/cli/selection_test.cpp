// Tests of resolving load case and combination references and of choosing what analyze computes.
#include "cli/selection.hpp"

#include <gtest/gtest.h>

namespace kx::cli {
namespace {

using Targets = std::expected<AnalysisTargets, std::string>;

// Checks how references typed for --case and --combination become entity IDs, and how the analysis
// targets and the single result source are chosen, using small models built by the helpers here.
// resolve_id_or_name first reads a reference as a decimal ID, with an optional leading plus. Only
// when that fails does it match names, ignoring case. select_analysis_targets and
// resolve_result_source build on that lookup and return either their choice or a message for the
// user. The table tests wrap each row in SCOPED_TRACE, so a failing row reports its own name.
core::LoadCase load_case(core::EntityId id, std::string name, bool active = true) {
    core::LoadCase c;
    c.id = id;
    c.name = std::move(name);
    c.active = active;
    return c;
}

core::LoadCombination combination(core::EntityId id, std::string name) {
    core::LoadCombination c;
    c.id = id;
    c.name = std::move(name);
    return c;
}

// The vectors are taken by value so their elements can be moved into the model's maps, keyed by
// each entity's own id.
core::Model model_with(std::vector<core::LoadCase> cases, std::vector<core::LoadCombination> combinations = {}) {
    core::Model model;
    for (auto& c : cases) model.load_cases.emplace(c.id, std::move(c));
    for (auto& c : combinations) model.load_combinations.emplace(c.id, std::move(c));
    return model;
}

AnalysisTargets targets(std::vector<core::EntityId> cases, std::vector<core::EntityId> combinations) {
    return AnalysisTargets{std::move(cases), std::move(combinations)};
}

TEST(ResolveIdOrName, ReferencesResolveByIdFirstThenByNameIgnoringCase) {
    // The names are chosen to clash with IDs and with each other. "13" and "3" are names of cases
    // 5 and 7 while 3 is also an ID. "-1" and the 2^64 string look numeric, and cases 30 and 31
    // differ only in case.
    const core::Model model = model_with({load_case(3, "Wind"), load_case(5, "13"), load_case(7, "3"),
                                          load_case(12, "Snow"), load_case(20, "+"), load_case(21, "-1"),
                                          load_case(22, "18446744073709551616"), load_case(23, ""),
                                          load_case(24, "ΟΔΟΣ"), load_case(30, "Dead"), load_case(31, "DEAD"),
                                          load_case(40, "Live")});
    const auto candidates = load_case_candidates(model);
    struct Case {
        const char* name;
        std::string reference;
        std::expected<core::EntityId, std::string> expected;
    };
    // In these rows, "3" resolves to ID 3, not to case 7 named "3". "13" has no ID 13, so it falls
    // back to the name of case 5. "-1", a lone plus and 2^64 cannot be IDs, so they are matched as
    // names. A lower-case final sigma typed by the user does not match the stored capital, while
    // the capitals typed as stored do. A name shared by two cases is refused, and every message
    // quotes the reference exactly as typed.
    const Case cases[] = {
        {"plain ID", "5", 5},
        {"plus sign", "+5", 5},
        {"leading zeros", "007", 7},
        {"ID wins over a name", "3", 3},
        {"digits without that ID are a name", "13", 5},
        {"plus sign before an existing ID", "+12", 12},
        {"lone plus is a name", "+", 20},
        {"minus is a name", "-1", 21},
        {"2^64 is a name", "18446744073709551616", 22},
        {"empty reference matches the empty name", "", 23},
        {"case ignored", "wIND", 3},
        {"final sigma", "οδοσ", std::unexpected("no load case matches `οδοσ`")},
        {"final sigma lower-cased on both sides", "ΟΔΟΣ", 24},
        {"trailing space", "Live ", std::unexpected("no load case matches `Live `")},
        {"several named", "dead", std::unexpected("several load cases are named `dead`; use its ID")},
        {"several named, typed as stored", "Dead", std::unexpected("several load cases are named `Dead`; use its ID")},
        {"reference quoted as typed", "WINDY", std::unexpected("no load case matches `WINDY`")},
        {"two plus signs", "++5", std::unexpected("no load case matches `++5`")},
        {"space inside", " 5", std::unexpected("no load case matches ` 5`")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is the noun used in the returned messages, as in "no load case
        // matches".
        EXPECT_EQ(resolve_id_or_name(candidates, c.reference, "load case"), c.expected);
    }
}

// The largest uint64 still parses as an ID, so only values beyond it fall back to name matching.
TEST(ResolveIdOrName, LargestIdIsStillAnId) {
    const core::Model model = model_with({load_case(18446744073709551615ULL, "Max")});
    EXPECT_EQ(resolve_id_or_name(load_case_candidates(model), "18446744073709551615", "load case"),
              18446744073709551615ULL);
}

TEST(IdsWithName, ReturnsEveryMatchInCandidateOrder) {
    const core::Model model = model_with({load_case(2, "DEAD"), load_case(4, "Live"), load_case(9, "Dead")});
    // A lower-case query finds both DEAD and Dead, giving IDs 2 and 9 in candidate order. The same
    // word with a capital finds nothing, so this function expects the query already in lower case.
    EXPECT_EQ(ids_with_name(load_case_candidates(model), "dead"), (std::vector<core::EntityId>{2, 9}));
    EXPECT_TRUE(ids_with_name(load_case_candidates(model), "Dead").empty());
}

TEST(SelectAnalysisTargets, SelectionTable) {
    const core::Model model =
        model_with({load_case(1, "Dead"), load_case(2, "Live", false), load_case(4, "Wind")},
                   {combination(1, "ULS"), combination(3, "SLS"), combination(5, "dead")});
    struct Case {
        const char* name;
        CaseSelection selection;
        Targets expected;
    };
    // With no selection, every active case (here 1 and 4) and every combination is chosen. Naming
    // only one kind leaves the other list empty. An inactive case can still be chosen by ID or
    // name. Cases and combinations are looked up separately, so "dead" and "DEAD" reach case 1 and
    // combination 5. The case is resolved first, so when both references are unknown, the case
    // message is returned. An empty string counts as a given reference, not as absent.
    const Case cases[] = {
        {"default: active cases and every combination", {}, targets({1, 4}, {1, 3, 5})},
        {"inactive case named by ID", {.case_ = "2"}, targets({2}, {})},
        {"inactive case named by name", {.case_ = "live"}, targets({2}, {})},
        {"combination only", {.combination = "sls"}, targets({}, {3})},
        {"both named", {.case_ = "4", .combination = "1"}, targets({4}, {1})},
        {"case names are not combination names", {.case_ = "dead", .combination = "DEAD"}, targets({1}, {5})},
        {"unknown case is reported before the combination",
         {.case_ = "nosuch", .combination = "nosuch"},
         std::unexpected("no load case matches `nosuch`")},
        {"unknown combination", {.combination = "7"}, std::unexpected("no load combination matches `7`")},
        {"empty reference is present", {.case_ = ""}, std::unexpected("no load case matches ``")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(select_analysis_targets(model, c.selection), c.expected);
    }
}

// With no active case, the default falls back to combinations only. With neither, even in an empty
// model, it fails with one message.
TEST(SelectAnalysisTargets, DefaultsWithInactiveCasesOrNothing) {
    const core::Model only_combinations = model_with({load_case(1, "Dead", false)}, {combination(2, "ULS")});
    EXPECT_EQ(select_analysis_targets(only_combinations, {}), Targets(targets({}, {2})));
    const core::Model nothing = model_with({load_case(1, "Dead", false)});
    EXPECT_EQ(select_analysis_targets(nothing, {}),
              Targets(std::unexpected("the project has no active load case and no load combination")));
    EXPECT_EQ(select_analysis_targets(core::Model{}, {}),
              Targets(std::unexpected("the project has no active load case and no load combination")));
}

TEST(ResolveResultSource, OneResultOrAMessage) {
    using Source = analysis::ResultSource;
    using Result = std::expected<Source, std::string>;
    const core::Model model = model_with({load_case(1, "Dead", false), load_case(3, "Live")}, {combination(2, "ULS")});
    // Case 1 is inactive, so with no selection the source is case 3, the only active case.
    EXPECT_EQ(resolve_result_source(model, {}), Result(Source{Source::Kind::load_case, 3}));
    EXPECT_EQ(resolve_result_source(model, {.case_ = "dead"}), Result(Source{Source::Kind::load_case, 1}));
    EXPECT_EQ(resolve_result_source(model, {.combination = "uls"}),
              Result(Source{Source::Kind::load_combination, 2}));
    // A result comes from exactly one source, so naming both is refused.
    EXPECT_EQ(resolve_result_source(model, {.case_ = "1", .combination = "2"}),
              Result(std::unexpected("name either --case or --combination, not both")));
    // Here the unknown case is reported instead of the both-names message, so the case reference
    // is resolved before that check.
    EXPECT_EQ(resolve_result_source(model, {.case_ = "nosuch", .combination = "2"}),
              Result(std::unexpected("no load case matches `nosuch`")));
    const core::Model inactive = model_with({load_case(1, "Dead", false)}, {combination(2, "ULS")});
    // Unlike target selection, the default here never falls back to a combination; one has to be
    // named.
    EXPECT_EQ(resolve_result_source(inactive, {}), Result(std::unexpected("the project has no active load case")));
}

}  // namespace
}  // namespace kx::cli
