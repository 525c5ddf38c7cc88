// core/catalog/search.cpp: linear scans over the freshly built catalogue lists.
#include "core/catalog/search.hpp"

#include <algorithm>
#include <cstddef>

#include "base/unicode.hpp"
#include "core/sections/properties.hpp"

namespace kx::core {
namespace {

// normalize_profile_name writes this in place of the letters x and X, so a catalogue name
// containing × and a query typed with x normalize to the same bytes.
constexpr std::string_view multiplication_sign = "\u00D7";

bool is_white_space(std::string_view character) { return base::trim_unicode_whitespace(character).empty(); }

// The query's words: maximal runs of characters that are not Unicode white space.
std::vector<std::string_view> split_words(std::string_view text) {
    // Example: "  IPE  200 " gives "IPE" and "200"; word_start always points just past the last
    // white-space character seen.
    std::vector<std::string_view> words;
    std::size_t word_start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // An ill-formed sequence is a character of its own, so malformed text is still walked.
        const std::size_t length = base::decode_utf8(text, at).length;
        if (is_white_space(text.substr(at, length))) {
            // Only non-empty runs are kept, so leading, trailing or repeated white space produces
            // no empty words.
            if (at > word_start) words.push_back(text.substr(word_start, at - word_start));
            word_start = at + length;
        }
        at += length;
    }
    // The last word has no white space after it to close it, so it is added here.
    if (at > word_start) words.push_back(text.substr(word_start, at - word_start));
    return words;
}

// Each needle must occur as a substring; with no needles all_of returns true, which is why a query
// without words matches everything.
bool contains_all(std::string_view haystack, const std::vector<std::string>& needles) {
    return std::ranges::all_of(needles,
                               [&](const std::string& needle) { return haystack.find(needle) != std::string_view::npos; });
}

// Only A to Z change, whatever the locale; digits, punctuation and a stray byte of ill-formed
// UTF-8 pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// A linear scan in catalogue order, so the first match wins and a later grade of the same name is
// never returned.
std::optional<CatalogMaterial> catalog_material(std::string_view query) {
    const std::string_view trimmed = base::trim_unicode_whitespace(query);
    for (const CatalogMaterial& grade : catalog_materials())
        if (base::equal_ignoring_ascii_case(grade.name, trimmed)) return grade;
    return std::nullopt;
}

std::vector<CatalogMaterial> search_catalog_materials(std::optional<MaterialFamily> family, std::string_view query) {
    std::vector<std::string> words;
    // Query words and grade names go through the same lower-casing, so the substring test ignores
    // case.
    for (std::string_view word : split_words(query)) words.push_back(base::to_lower_unicode(word));
    std::vector<CatalogMaterial> found;
    for (const CatalogMaterial& grade : catalog_materials()) {
        if (family && grade.family != *family) continue;
        if (contains_all(base::to_lower_unicode(grade.name), words)) found.push_back(grade);
    }
    return found;
}

std::string normalize_profile_name(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // An ill-formed sequence is a character of its own, so malformed text is still walked.
        const std::size_t length = base::decode_utf8(text, at).length;
        const std::string_view character = text.substr(at, length);
        at += length;
        if (character == "x" || character == "X") {
            normalized += multiplication_sign;
        } else if (is_white_space(character)) {
            continue;
        } else if (length == 1) {
            normalized += ascii_lower(character[0]);
        } else {
            // Each character on its own, so no context rule (final sigma) can apply.
            normalized += base::to_lower_unicode(character);
        }
    }
    return normalized;
}

std::optional<CatalogProfile> catalog_profile(std::string_view query) {
    const std::string wanted = normalize_profile_name(query);
    // A query of only white space normalizes to nothing and returns nothing, instead of being
    // compared with the names.
    if (wanted.empty()) return std::nullopt;
    // Each call builds a fresh list, so the matching profile can be moved out of it.
    for (CatalogProfile& profile : catalog_profiles())
        if (normalize_profile_name(profile.name) == wanted) return std::move(profile);
    return std::nullopt;
}

std::vector<CatalogProfile> search_catalog_profiles(std::optional<ProfileFamily> family, std::string_view query) {
    std::vector<std::string> words;
    // Each word is normalized on its own: "48.3 x 3.2" becomes "48.3", "×" and "3.2", and the lone
    // × then matches any name that contains one.
    for (std::string_view word : split_words(query)) words.push_back(normalize_profile_name(word));
    std::vector<CatalogProfile> candidates = family ? catalog_family_profiles(*family) : catalog_profiles();
    std::vector<CatalogProfile> found;
    for (CatalogProfile& profile : candidates)
        if (contains_all(normalize_profile_name(profile.name), words)) found.push_back(std::move(profile));
    return found;
}

// The first profile in catalogue order wins when shapes_equal accepts more than one.
std::optional<CatalogProfile> find_profile_by_shape(const SectionShape& shape) {
    for (CatalogProfile& profile : catalog_profiles())
        if (shapes_equal(profile.shape, shape)) return std::move(profile);
    return std::nullopt;
}

}  // namespace kx::core
