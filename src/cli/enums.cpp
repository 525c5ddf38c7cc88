// cli/enums.cpp: names and exact-match parsing of the command-line enumerations.
#include "cli/enums.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "base/unicode.hpp"

namespace kx::cli {
namespace {

// Each array's order must match its enumeration's declaration order. `parse_name` casts the
// matching index to the enumerator, and `value_name` indexes by the enumerator's value.
constexpr std::array<std::string_view, 6> diagram_names{"none", "deformed", "n", "v", "m", "buckling"};
constexpr std::array<std::string_view, 2> theme_names{"color", "print"};
constexpr std::array<std::string_view, 2> theory_names{"first-order", "second-order"};

// A suggestion is offered when the Jaro similarity of the ASCII-lower-cased texts reaches this value
// ("second" and "second-order" score 0.83, "M" and "m" 1.0, "x" and "none" 0).
constexpr double suggestion_similarity = 0.7;

// Only A–Z are changed. Other bytes, including those of multi-byte UTF-8 sequences, are copied
// unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

double jaro_similarity(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    // Characters match only within this distance of each other: half the longer length minus one,
    // floored at 0. For "x" against "none", the longer length 4 gives a window of 1.
    const std::size_t window = std::max(a.size(), b.size()) / 2 > 0 ? std::max(a.size(), b.size()) / 2 - 1 : 0;
    std::vector<bool> a_matched(a.size(), false), b_matched(b.size(), false);
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t lo = i > window ? i - window : 0;
        const std::size_t hi = std::min(b.size(), i + window + 1);
        for (std::size_t j = lo; j < hi; ++j) {
            // Each character of `b` is matched at most once. A character of `a` takes the first
            // free equal character in its window.
            if (b_matched[j] || a[i] != b[j]) continue;
            a_matched[i] = b_matched[j] = true;
            ++matches;
            break;
        }
    }
    if (matches == 0) return 0.0;
    std::size_t transpositions = 0;
    // The matched characters of both strings are walked in order, pairing the k-th matched
    // character of `a` with the k-th of `b`. Each unequal pair counts, and the count is halved
    // with integer division below.
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_matched[j]) ++j;
        if (a[i] != b[j]) ++transpositions;
        ++j;
    }
    const double m = static_cast<double>(matches);
    // The mean of the matched share of `a`, the matched share of `b`, and the share of matches not
    // transposed. For "m" against "m", that is (1 + 1 + 1) / 3 = 1.0.
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            (m - static_cast<double>(transpositions / 2)) / m) /
           3.0;
}

template <typename Enum, std::size_t N>
std::expected<Enum, InvalidEnumValue> parse_name(const std::array<std::string_view, N>& names, std::string_view text,
                                                 std::string_view argument) {
    // Ill-formed UTF-8 cannot equal a name; it is only shown, with U+FFFD in place of each bad sequence.
    if (base::is_valid_utf8(text)) {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == text) return static_cast<Enum>(i);
    }
    // The error text is the input with bad sequences replaced. The suggestion search below works
    // on that text, lower-cased.
    InvalidEnumValue error{base::replace_invalid_utf8(text), std::string(argument), names, std::nullopt};
    const std::string lowered = ascii_lower(error.text);
    // Starting at the threshold means a name scoring below it is never suggested.
    double best = suggestion_similarity;
    for (std::string_view name : names) {
        const double score = jaro_similarity(lowered, name);
        // The first name reaching the threshold is taken, and later names replace it only with a
        // strictly higher score, so ties keep the earlier name.
        if (score >= best && (!error.suggestion || score > best)) {
            best = score;
            error.suggestion = name;
        }
    }
    return std::unexpected(std::move(error));
}

}  // namespace

std::span<const std::string_view> diagram_value_names() { return diagram_names; }
std::span<const std::string_view> theme_value_names() { return theme_names; }
std::span<const std::string_view> theory_value_names() { return theory_names; }

// `std::array::at` throws `std::out_of_range` for a value that has no name.
std::string_view value_name(ResultLayer layer) { return diagram_names.at(static_cast<std::size_t>(layer)); }
std::string_view value_name(Theme theme) { return theme_names.at(static_cast<std::size_t>(theme)); }
std::string_view value_name(Theory theory) { return theory_names.at(static_cast<std::size_t>(theory)); }

std::string format_invalid_enum_value(const InvalidEnumValue& error) {
    // The possible values are listed in array order, separated by ", ".
    std::string text = "invalid value '" + error.text + "' for '" + error.argument + "'\n  [possible values: ";
    for (std::size_t i = 0; i < error.possible_values.size(); ++i) {
        if (i > 0) text += ", ";
        text += error.possible_values[i];
    }
    text += "]";
    if (error.suggestion) {
        text += "\n\n  tip: a similar value exists: '";
        text += *error.suggestion;
        text += "'";
    }
    return text;
}

std::expected<ResultLayer, InvalidEnumValue> diagram_value_parser(std::string_view text, std::string_view argument) {
    return parse_name<ResultLayer>(diagram_names, text, argument);
}

std::expected<Theme, InvalidEnumValue> theme_value_parser(std::string_view text, std::string_view argument) {
    return parse_name<Theme>(theme_names, text, argument);
}

std::expected<Theory, InvalidEnumValue> theory_value_parser(std::string_view text, std::string_view argument) {
    return parse_name<Theory>(theory_names, text, argument);
}

}  // namespace kx::cli
