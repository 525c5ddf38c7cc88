// analysis/buckling.cpp: the elastic buckling driver and the mapping of its modes onto the given model.
#include "analysis/buckling.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "analysis/case_result.hpp"
#include "analysis/equilibrium.hpp"
#include "analysis/second_order.hpp"
#include "core/model/queries.hpp"
#include "core/sections/stiffness.hpp"
#include "core/validation/validate_model.hpp"
#include "fem/elements/build.hpp"
#include "fem/superpose.hpp"

namespace kx::analysis {
namespace {

/// The kernel's failure on the refined copy, reported for the given model's source; an element failure
/// names the given member, never a piece the project does not have.
AnalysisError kernel_error(ResultSource source, const RefinedModel& refined, fem::FemError error) {
    return remap_refined_fem_error(source, refined, std::move(error));
}

/// The record of `member` in a list ascending by member ID (the kernel's element order), by bisection.
template <class Record, class MemberOf>
const Record* find_by_member(std::span<const Record> records, core::EntityId member, MemberOf member_of) {
    // lower_bound with the `member_of` projection returns the first record whose member is not
    // below `member`, so `records` must be ascending by that key. With records for members 2, 5
    // and 9 and a search for 6, it lands on 9.
    const auto found = std::ranges::lower_bound(records, member, std::less<>{}, member_of);
    // A missing member still yields a position, either the next larger record or the end, so only
    // an exact key match counts as found. The 6 that lands on 9 returns null.
    if (found == records.end() || member_of(*found) != member) return nullptr;
    return &*found;
}

double element_length(const fem::Element& element) {
    // Anything that is not a truss is read as a Frame; `std::get` throws `std::bad_variant_access`
    // if the element holds some other kind.
    if (const auto* truss = std::get_if<fem::Element::Truss>(&element.kind)) return truss->section.length;
    return std::get<fem::Element::Frame>(element.kind).section.length;
}

/// The reference state and the load list it was solved for.
struct Reference {
    // The state whose forces the eigenproblem scales: the buckling load factors multiply this
    // state's loads.
    fem::Solution solution;
    // The (load case, factor) list that `check_equilibrium` re-applies to test the reference
    // state, built from the same factors that were solved.
    std::vector<LoadCaseFactor> loads;
};

std::expected<Reference, fem::FemError> solve_reference(fem::FemProblem& problem, const core::Model& model,
                                                        const core::Model& refined_model, ResultSource source) {
    // A load case is its own reference at factor 1.0, so the equilibrium check sums that case
    // once.
    if (source.kind == ResultSource::Kind::load_case) {
        auto solution = fem::solve_load_case(problem, refined_model, source.id);
        if (!solution) return std::unexpected(std::move(solution.error()));
        return Reference{std::move(*solution), {{source.id, 1.0}}};
    }
    // The combination is read from the given model, but the load case IDs it lists are passed
    // unchanged to the solver of the refined copy.
    const auto combination = model.load_combinations.find(source.id);
    if (combination == model.load_combinations.end())
        return std::unexpected(fem::missing_entity(core::EntityKind::load_combination, source.id));
    const std::vector<core::CombinationFactor>& factors = combination->second.factors;
    // The load list is built before the branch so that both the single-case path and the
    // superposed path hand the full factor list to the equilibrium check.
    std::vector<LoadCaseFactor> loads;
    loads.reserve(factors.size());
    for (const core::CombinationFactor& f : factors) loads.push_back({f.load_case_id, f.factor});
    // One case at exactly 1.0 is that case itself: nothing to superpose.
    if (factors.size() == 1 && factors.front().factor == 1.0) {
        auto solution = fem::solve_load_case(problem, refined_model, factors.front().load_case_id);
        if (!solution) return std::unexpected(std::move(solution.error()));
        return Reference{std::move(*solution), std::move(loads)};
    }
    // Each listed case is solved separately on the same problem, then scaled and summed by
    // `fem::superpose`.
    auto components = solve_combination_components(problem, refined_model, factors);
    if (!components) return std::unexpected(std::move(components.error()));
    std::vector<fem::SuperposedCase> cases;
    cases.reserve(components->size());
    for (const auto& [load_case, factor, solution] : *components)
        cases.push_back(fem::SuperposedCase{load_case, factor, std::cref(solution)});
    auto solution = fem::superpose(problem, refined_model, cases);
    if (!solution) return std::unexpected(std::move(solution.error()));
    return Reference{std::move(*solution), std::move(loads)};
}

/// The buckling problem solved on the model cut into pieces: what a result is built from.
struct SubdividedBuckling {
    RefinedModel refined;
    fem::FemProblem problem;
    fem::BucklingSolution solution;  // modes that rounding may have moved too far are kept, with `rounding` set
};

// Subdivision, problem, reference state, its equilibrium check and the eigenproblem.
std::expected<SubdividedBuckling, AnalysisError> solve_subdivided(const core::Model& model, ResultSource source,
                                                                  std::uint64_t mode_count,
                                                                  std::uint32_t member_subdivisions, bool iterative,
                                                                  std::size_t memory_budget_bytes) {
    // The given model is only read; every later step works on the refined copy in
    // `refined->model`.
    auto refined = refine_model(model, member_subdivisions);
    if (!refined) return std::unexpected(AnalysisError{AnalysisError::Subdivision{std::move(refined.error())}});
    auto problem = fem::build_problem(refined->model);
    if (!problem) return std::unexpected(kernel_error(source, *refined, std::move(problem.error())));
    // Both models are passed because the combination is looked up in the given model, while
    // solving uses the refined one.
    auto reference = solve_reference(*problem, model, refined->model, source);
    if (!reference) {
        // Reference failures go through `refined_fem_failure`, which, unlike the other kernel
        // errors here, also receives the given model and the subdivision count.
        return std::unexpected(
            refined_fem_failure(model, source, *refined, member_subdivisions, std::move(reference.error())));
    }
    // Equilibrium is checked before any eigenvalue work, so a reference state that does not
    // balance its loads never produces load factors.
    const EquilibriumReport report = check_equilibrium(refined->model, reference->loads, reference->solution);
    if (auto failed = equilibrium_failure(source, report)) return std::unexpected(std::move(*failed));

    // `leave_to_caller` makes the kernel record a suspect rounding estimate in `solution.rounding`
    // instead of failing. This lets the caller try the coarser-mesh confirmation first.
    auto buckling = fem::buckling_analysis(*problem, reference->solution, mode_count, iterative, memory_budget_bytes,
                                           fem::RoundingCheck::leave_to_caller);
    if (!buckling) return std::unexpected(kernel_error(source, *refined, std::move(buckling.error())));
    return SubdividedBuckling{std::move(*refined), std::move(*problem), std::move(*buckling)};
}

}  // namespace

std::optional<std::array<std::uint32_t, 2>> confirming_subdivisions(std::uint32_t member_subdivisions,
                                                                     double rounding_share) {
    // The negated comparison returns nothing both for a share at or below the limit and for NaN,
    // which fails every comparison.
    if (!(rounding_share > coarse_rounding_share_limit)) return std::nullopt;
    // A tenth of the limit, at the fourth power: the coarse mesh's own share is checked after.
    const double most = static_cast<double>(member_subdivisions) *
                        std::pow(0.1 * coarse_rounding_share_limit / rounding_share, 0.25);
    // The count is rounded down to an even number so that half of it is a whole count: 17.8 → 8 ×
    // 2 = 16, giving meshes {8, 16}.
    const auto finer = static_cast<std::uint32_t>(most / 2.0) * 2;
    // Below 2 there is no coarser half of at least one piece, and at or above
    // `member_subdivisions` the mesh would not be coarser. Example: n = 4 with share 2e-4 gives
    // `most` ≈ 1.9, so `finer` is 0 and nothing is returned.
    if (finer < 2 || finer >= member_subdivisions) return std::nullopt;
    return std::array<std::uint32_t, 2>{finer / 2, finer};
}

bool load_factors_confirmed(std::span<const double> fine, std::span<const double> coarse,
                            std::span<const double> coarser) {
    // Every fine mode needs a same-numbered counterpart on both coarse meshes. Extra coarse modes
    // are ignored, and an empty `fine` is confirmed.
    if (coarse.size() < fine.size() || coarser.size() < fine.size()) return false;
    for (std::size_t m = 0; m < fine.size(); ++m) {
        // The coarse mesh's error is at most its distance from the coarser one, whose elements it halves.
        const double bound = std::abs(coarser[m] - coarse[m]);
        // Example: with coarser 10.004, coarse 10.001 and fine 10.000, the sum 0.001 + 0.003 =
        // 0.004 is at most 1e-3 × 10.001 ≈ 0.010, so the value stands. With coarser 10.2, the
        // bound 0.199 fails. The negated `<=` also rejects NaN.
        if (!(std::abs(fine[m] - coarse[m]) + bound <= confirmation_tolerance * std::abs(coarse[m]))) return false;
    }
    return true;
}

bool any_member_in_compression(const BucklingResult& result) {
    // A force of exactly 0 does not count as compression, and a result with no members gives
    // false.
    return std::ranges::any_of(result.reference_axial_forces, [](const auto& entry) { return entry.second < 0.0; });
}

std::expected<BucklingResult, AnalysisError> analyze_buckling(const core::Model& model, ResultSource source,
                                                              std::uint64_t mode_count,
                                                              std::size_t memory_budget_bytes) {
    // `true` selects the iterative eigensolver.
    return analyze_buckling_with_subdivisions(model, source, mode_count,
                                              model.analysis.second_order.member_subdivisions, true,
                                              memory_budget_bytes);
}

namespace {

std::vector<double> load_factors(const fem::BucklingSolution& solution) {
    std::vector<double> factors;
    factors.reserve(solution.modes.size());
    // Load factors are kept in the solution's mode order, which is what lets
    // `load_factors_confirmed` compare modes by position.
    for (const fem::BucklingEigenpair& mode : solution.modes) factors.push_back(mode.load_factor);
    return factors;
}

// Whether the same problem on the two coarser meshes of `confirming_subdivisions`, on which rounding stays below
// `coarse_rounding_share_limit`, confirms every load factor of `fine`.
bool confirmed_on_coarser_meshes(const core::Model& model, ResultSource source, std::uint64_t mode_count,
                                 std::uint32_t member_subdivisions, bool iterative, std::size_t memory_budget_bytes,
                                 const fem::BucklingSolution& fine) {
    // The mesh pair is derived from the fine mesh's largest rounding share.
    const auto meshes = confirming_subdivisions(member_subdivisions, fine.largest_rounding_share);
    // Without a coarser pair, the fine result cannot be confirmed and its rounding error stands.
    if (!meshes) return false;
    std::array<std::vector<double>, 2> coarse;
    for (std::size_t i = 0; i < 2; ++i) {
        // Each coarse mesh repeats the whole pipeline, including the reference solve and the
        // equilibrium check.
        const auto solved = solve_subdivided(model, source, mode_count, (*meshes)[i], iterative, memory_budget_bytes);
        // Any failure on a coarse mesh, or a share above the limit or NaN there, withholds
        // confirmation rather than returning that mesh's error.
        if (!solved || !(solved->solution.largest_rounding_share <= coarse_rounding_share_limit)) return false;
        coarse[i] = load_factors(solved->solution);
    }
    // `(*meshes)[0]` is the c mesh and `[1]` is the 2c mesh, so the 2c factors are passed as
    // `coarse` and the c factors as `coarser`.
    return load_factors_confirmed(load_factors(fine), coarse[1], coarse[0]);
}

}  // namespace

std::expected<BucklingResult, AnalysisError> analyze_buckling_with_subdivisions(
    const core::Model& model, ResultSource source, std::uint64_t mode_count, std::uint32_t member_subdivisions,
    bool iterative, std::size_t memory_budget_bytes) {
    const std::vector<core::EntityId> one{source.id};
    const bool is_case = source.kind == ResultSource::Kind::load_case;
    // The source ID goes in the load case span or in the combination span, according to its kind,
    // and the other span is left empty.
    std::vector<core::Diagnostic> diagnostics =
        core::validate_for_analysis(model, is_case ? std::span<const core::EntityId>(one) : std::span<const core::EntityId>{},
                                    is_case ? std::span<const core::EntityId>{} : std::span<const core::EntityId>(one));
    if (core::has_errors(diagnostics)) return std::unexpected(AnalysisError{AnalysisError::Validation{diagnostics}});

    auto solved = solve_subdivided(model, source, mode_count, member_subdivisions, iterative, memory_budget_bytes);
    if (!solved) return std::unexpected(std::move(solved.error()));
    // Confirmation is attempted only when the kernel flagged rounding. If confirmation fails, the
    // kernel's own rounding error is returned; if it succeeds, the fine mesh's modes are still the
    // ones reported.
    if (solved->solution.rounding &&
        !confirmed_on_coarser_meshes(model, source, mode_count, member_subdivisions, iterative, memory_budget_bytes,
                                     solved->solution))
        return std::unexpected(kernel_error(source, solved->refined, std::move(*solved->solution.rounding)));

    std::vector<core::Diagnostic> warnings;
    // Only warning-severity diagnostics are carried into the result, keeping their validation
    // order.
    std::ranges::copy_if(diagnostics, std::back_inserter(warnings),
                         [](const core::Diagnostic& d) { return d.severity == core::Severity::warning; });
    auto result = build_buckling_result(model, solved->refined, solved->problem, source, member_subdivisions,
                                        solved->solution, std::move(warnings));
    if (!result) return std::unexpected(kernel_error(source, solved->refined, std::move(result.error())));
    return std::move(*result);
}

std::expected<std::vector<std::tuple<core::EntityId, double, fem::Solution>>, fem::FemError>
solve_combination_components(fem::FemProblem& problem, const core::Model& refined_model,
                             std::span<const core::CombinationFactor> factors) {
    std::vector<std::tuple<core::EntityId, double, fem::Solution>> components;
    components.reserve(factors.size());
    // Cases are solved in list order, a case listed twice is solved twice, and the first failure
    // stops the loop.
    for (const core::CombinationFactor& f : factors) {
        auto solution = fem::solve_load_case(problem, refined_model, f.load_case_id);
        if (!solution) return std::unexpected(std::move(solution.error()));
        components.emplace_back(f.load_case_id, f.factor, std::move(*solution));
    }
    return components;
}

std::expected<BucklingResult, fem::FemError> build_buckling_result(const core::Model& model,
                                                                   const RefinedModel& refined,
                                                                   const fem::FemProblem& problem,
                                                                   ResultSource source,
                                                                   std::uint32_t member_subdivisions,
                                                                   const fem::BucklingSolution& solution,
                                                                   std::vector<core::Diagnostic> warnings) {
    BucklingResult result;
    result.source = source;
    result.diagnostics = std::move(warnings);
    result.model_revision = model.revision;
    result.member_subdivisions = member_subdivisions;
    result.status = ResultStatus::current;
    using Force = std::pair<std::uint64_t, double>;
    // The kernel's forces are keyed by piece and looked up by bisection, so they must be ascending
    // by piece ID.
    const std::span<const Force> forces = solution.reference_axial_forces;
    // The loop runs over the given model's members, so every member gets an entry or the whole
    // result fails.
    for (const auto& [member, unused] : model.members) {
        (void)unused;
        const auto pieces = refined.pieces.find(member);
        if (pieces == refined.pieces.end() || pieces->second.empty()) return std::unexpected(fem::missing_member(member));
        double sum = 0.0;
        for (const core::EntityId piece : pieces->second) {
            const Force* force = find_by_member(forces, piece, [](const Force& f) { return f.first; });
            if (force == nullptr) return std::unexpected(fem::missing_member(member));
            sum += force->second;
        }
        // A member's force is the plain mean over its pieces: pieces at −10, −12 and −14 give −12.
        result.reference_axial_forces.emplace(member, sum / static_cast<double>(pieces->second.size()));
    }
    result.modes.reserve(solution.modes.size());
    // Modes are built in the solution's order, and a failure on any mode discards the whole
    // result.
    for (const fem::BucklingEigenpair& pair : solution.modes) {
        auto mode = build_buckling_mode(model, refined, problem, solution, pair);
        if (!mode) return std::unexpected(std::move(mode.error()));
        result.modes.push_back(std::move(*mode));
    }
    return result;
}

std::expected<BucklingMode, fem::FemError> build_buckling_mode(const core::Model& model, const RefinedModel& refined,
                                                               const fem::FemProblem& problem,
                                                               const fem::BucklingSolution& solution,
                                                               const fem::BucklingEigenpair& pair) {
    BucklingMode mode;
    mode.load_factor = pair.load_factor;
    mode.residual = pair.residual;
    // Displacements are first gathered for every node of the refined model, including the nodes
    // added by subdivision.
    mode.displacements = displacements_by_node(solution.dofs, pair.shape);
    // Nodes made by the subdivision are not the user's.
    std::erase_if(mode.displacements, [&](const auto& entry) { return !model.nodes.contains(entry.first); });
    for (const auto& [member, unused] : model.members) {
        (void)unused;
        const auto pieces = refined.pieces.find(member);
        // An empty piece list passes this check but is rejected inside `member_mode_shape`.
        if (pieces == refined.pieces.end()) return std::unexpected(fem::missing_member(member));
        auto shape = member_mode_shape(model, problem, member, pieces->second, pair.end_displacements);
        if (!shape) return std::unexpected(std::move(shape.error()));
        mode.member_shapes.emplace(member, std::move(*shape));
    }
    return mode;
}

std::expected<MemberShape, fem::FemError> member_mode_shape(
    const core::Model& model, const fem::FemProblem& problem, core::EntityId member,
    std::span<const core::EntityId> pieces, std::span<const fem::ElementEndDisplacements> end_displacements) {
    const auto found = model.members.find(member);
    if (found == model.members.end() || pieces.empty()) return std::unexpected(fem::missing_member(member));
    // Whether the member is an axial bar decides which displacement polynomials each piece gets
    // and the `truss` flag of the shape.
    const bool truss = core::is_axial_bar(model, found->second);
    const auto ends = core::member_end_points(model, member);
    if (!ends) return std::unexpected(fem::missing_member(member));
    // Length and direction come from the given member's end points, not from the sum of the piece
    // lengths.
    const double length = core::point_distance(ends->start.x, ends->start.y, ends->end.x, ends->end.y);
    const core::MemberDirection direction{(ends->end.x - ends->start.x) / length,
                                          (ends->end.y - ends->start.y) / length};

    std::vector<fem::PiecewisePolynomial> axial;
    std::vector<fem::PiecewisePolynomial> transverse;
    axial.reserve(pieces.size());
    transverse.reserve(pieces.size());
    std::array<double, 6> first{};
    std::array<double, 6> last{};
    // Pieces are taken in the order the refinement lists them, which the joined functions treat as
    // start to end.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const fem::ElementEndDisplacements* values = find_by_member(
            end_displacements, pieces[i], [](const fem::ElementEndDisplacements& d) { return d.member; });
        const fem::Element* element = fem::find_element(problem.elements, pieces[i]);
        if (values == nullptr || element == nullptr) return std::unexpected(fem::missing_member(member));
        // Each piece's polynomials are built over that piece's own element length before being
        // joined.
        auto [u, v] = element_displacement_polynomials(truss, values->displacements, element_length(*element));
        axial.push_back(std::move(u));
        transverse.push_back(std::move(v));
        // The member's start values come from the first piece and its end values from the last:
        // indices 0–2 are a piece's start end and 3–5 its far end.
        if (i == 0) first = values->displacements;
        last = values->displacements;
    }
    MemberShape shape;
    // The joined functions span the whole member length computed above.
    shape.axial = join_subelement_polynomials(length, axial);
    shape.transverse = join_subelement_polynomials(length, transverse);
    shape.start = ends->start;
    shape.length = length;
    shape.direction = direction;
    shape.end_displacements = {first[0], first[1], first[2], last[3], last[4], last[5]};
    shape.truss = truss;
    return shape;
}

}  // namespace kx::analysis
