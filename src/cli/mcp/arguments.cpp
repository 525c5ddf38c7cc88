// cli/mcp/arguments.cpp: the tool argument readers and the choice matchers.
#include "cli/mcp/arguments.hpp"

#include <cstddef>
#include <limits>

#include "base/number_text.hpp"
#include "base/unicode.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// The member under `name`, or nullptr when it is absent or null: every reader treats both alike.
const json* find_member(const json& arguments, std::string_view name) {
    // Any arguments value that is not an object makes every member read as absent. Refusing such a
    // value is left to check_arguments, which the tools call first.
    if (!arguments.is_object()) return nullptr;
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string ticked(std::string_view name) { return "`" + std::string(name) + "`"; }

// For example, must_be("limit", "a number") gives "`limit` must be a number".
ArgumentError must_be(std::string_view name, std::string_view what) { return ticked(name) + " must be " + std::string(what); }

// Joins with ", ", giving "a, b, c" for three names. It is used both for the allowed keys and for
// the choice names.
std::string joined(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    return text;
}

// Only the unsigned JSON integer form is an ID or a bounded integer: the reader gives negatives and -0
// the signed type and 7.0, 1e1 and integers past 2^64 - 1 the float type.
bool is_id(const json& value) { return value.is_number_unsigned() && value.get<std::uint64_t>() > 0; }

// Only the bytes A to Z change. Bytes of multibyte UTF-8 text are 0x80 or above and pass through
// unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, never `name`. Matching that ignores case therefore needs the choice names
// to be written in lower case: "COLOR" matches a name "color" but can never match a name "Color".
bool names_equal(std::string_view text, std::string_view name, bool ignore_ascii_case) {
    if (text.size() != name.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char a = ignore_ascii_case ? ascii_lower(text[i]) : text[i];
        if (a != name[i]) return false;
    }
    return true;
}

// The result is the name's index cast to Enum, so `names` must list the enum's values in
// declaration order starting at 0. With duplicate names, the first one wins.
template <typename Enum>
std::expected<Enum, std::string> match_choice(std::span<const std::string_view> names, std::string_view text,
                                              bool ignore_ascii_case) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names_equal(text, names[i], ignore_ascii_case)) return static_cast<Enum>(i);
    return std::unexpected("invalid variant: " + std::string(text));
}

// Has three outcomes: an error for a non-string or an unknown name, nullopt for an absent or null
// member, and otherwise the matched value.
template <typename Enum>
ArgumentResult<std::optional<Enum>> optional_choice_argument(const json& arguments, std::string_view name,
                                                             std::span<const std::string_view> names) {
    const auto text = optional_string_argument(arguments, name);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::nullopt;
    // The matcher's own message is for the command line; the tools name the argument and the choices.
    const auto choice = match_choice<Enum>(names, **text, true);
    if (!choice) return std::unexpected(must_be(name, "one of: " + joined(names)));
    return *choice;
}

}  // namespace

// Only the keys are checked; the values are left to the individual readers. A caller runs this
// first, so a misspelt key is reported before any type error.
ArgumentResult<void> check_arguments(const json& arguments, std::span<const std::string_view> allowed) {
    if (!arguments.is_object()) return std::unexpected("`arguments` must be a JSON object");
    // The object's keys iterate in ascending byte order, so the first unknown key is the same every time.
    for (const auto& [key, value] : arguments.items()) {
        bool known = false;
        // Each key is compared against every allowed name; the keys are exact and case-sensitive.
        for (std::string_view name : allowed) known = known || key == name;
        if (!known) return std::unexpected("unknown argument " + ticked(key) + "; expected one of: " + joined(allowed));
    }
    return {};
}

ArgumentResult<std::optional<std::string_view>> optional_string_argument(const json& arguments,
                                                                         std::string_view name) {
    const json* value = find_member(arguments, name);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) return std::unexpected(must_be(name, "a string"));
    // The view points into `arguments`, so it stays valid only while that JSON value lives and is
    // not changed.
    return std::string_view(value->get_ref<const std::string&>());
}

ArgumentResult<std::string> required_path_argument(const json& arguments, std::string_view name) {
    const auto text = optional_string_argument(arguments, name);
    if (!text) return std::unexpected(text.error());
    // Trimming is used only to detect a blank path. The returned text keeps its spaces, so "
    // a.json " comes back as " a.json ".
    if (!*text || base::trim_unicode_whitespace(**text).empty())
        return std::unexpected(ticked(name) + " (a file path) is required");
    return std::string(**text);
}

ArgumentResult<std::optional<bool>> optional_bool_argument(const json& arguments, std::string_view name) {
    const json* value = find_member(arguments, name);
    if (value == nullptr) return std::nullopt;
    // There is no coercion: "true", 1 and 0 are all refused.
    if (!value->is_boolean()) return std::unexpected(must_be(name, "true or false"));
    return value->get<bool>();
}

ArgumentResult<std::optional<double>> optional_number_argument(const json& arguments, std::string_view name) {
    const json* value = find_member(arguments, name);
    if (value == nullptr) return std::nullopt;
    if (!value->is_number()) return std::unexpected(must_be(name, "a number"));
    // Unsigned, signed and float numbers all convert. An integer beyond 2^53 rounds to the nearest
    // double: 9007199254740993 becomes 9007199254740992.
    return value->get<double>();
}

ArgumentResult<double> required_number_argument(const json& arguments, std::string_view name) {
    // A present value of the wrong type reports "must be a number" before the missing-value check
    // is reached.
    const auto number = optional_number_argument(arguments, name);
    if (!number) return std::unexpected(number.error());
    if (!*number) return std::unexpected(ticked(name) + " (a number) is required");
    return **number;
}

ArgumentResult<std::optional<core::EntityId>> optional_id_argument(const json& arguments, std::string_view name) {
    const json* value = find_member(arguments, name);
    if (value == nullptr) return std::nullopt;
    // For example, 7 is accepted, while 0, -3, 7.0 and "7" are all refused with the same message.
    if (!is_id(*value)) return std::unexpected(must_be(name, "an ID (a positive integer)"));
    return value->get<core::EntityId>();
}

ArgumentResult<core::EntityId> required_id_argument(const json& arguments, std::string_view name) {
    const auto id = optional_id_argument(arguments, name);
    if (!id) return std::unexpected(id.error());
    if (!*id) return std::unexpected(ticked(name) + " (an ID) is required");
    return **id;
}

ArgumentResult<const json*> optional_array_argument(const json& arguments, std::string_view name) {
    const json* value = find_member(arguments, name);
    if (value == nullptr) return nullptr;
    // The pointer borrows into `arguments`. A present array that is empty is returned as it is;
    // judging emptiness is left to the caller.
    if (!value->is_array()) return std::unexpected(must_be(name, "an array"));
    return value;
}

ArgumentResult<std::vector<core::EntityId>> required_id_list_argument(const json& arguments,
                                                                      std::string_view name) {
    const auto array = optional_array_argument(arguments, name);
    if (!array) return std::unexpected(array.error());
    // One message covers three cases: absent, empty, and a bad element. A present non-array has
    // already been refused at 310 with "must be an array".
    const ArgumentError not_ids = must_be(name, "a non-empty array of IDs");
    if (*array == nullptr || (*array)->empty()) return std::unexpected(not_ids);
    std::vector<core::EntityId> ids;
    ids.reserve((*array)->size());
    for (const json& element : **array) {
        // The first element that is not an ID ends the read, and the IDs collected so far are
        // dropped.
        if (!is_id(element)) return std::unexpected(not_ids);
        ids.push_back(element.get<core::EntityId>());
    }
    return ids;
}

ArgumentResult<std::optional<std::vector<double>>> optional_number_list_argument(const json& arguments,
                                                                               std::string_view name) {
    const json* value = find_member(arguments, name);
    if (value == nullptr) return std::nullopt;
    const ArgumentError not_numbers = must_be(name, "an array of numbers");
    // Here a non-array gets the same message as a bad element. Absence gives nullopt, unlike the
    // ID list.
    if (!value->is_array()) return std::unexpected(not_numbers);
    std::vector<double> numbers;
    numbers.reserve(value->size());
    for (const json& element : *value) {
        if (!element.is_number()) return std::unexpected(not_numbers);
        numbers.push_back(element.get<double>());
    }
    return numbers;
}

ArgumentResult<std::optional<std::uint32_t>> optional_bounded_integer_argument(const json& arguments,
                                                                               std::string_view name,
                                                                               std::uint32_t first,
                                                                               std::uint32_t last) {
    const json* value = find_member(arguments, name);
    if (value == nullptr) return std::nullopt;
    // The value must be the unsigned JSON form and inside first..=last; the uint32 limit is also
    // checked before the cast at 349. With 1..=100, the values 0, 101, 7.0 and -1 are refused, and
    // 4294967296 fails before any cast, so the cast never truncates.
    const bool fits = value->is_number_unsigned() &&
                      value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max() &&
                      value->get<std::uint64_t>() >= first && value->get<std::uint64_t>() <= last;
    if (!fits)
        return std::unexpected(must_be(name, "an integer in " + base::format_unsigned(first) +
                                                 "..=" + base::format_unsigned(last)));
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

ArgumentResult<std::optional<cli::ResultLayer>> optional_diagram_argument(const json& arguments,
                                                                          std::string_view name) {
    // Tool arguments always ignore ASCII case, and a text matching no name is reported with the
    // list of choice names.
    return optional_choice_argument<cli::ResultLayer>(arguments, name, cli::diagram_value_names());
}

ArgumentResult<std::optional<cli::Theme>> optional_theme_argument(const json& arguments, std::string_view name) {
    return optional_choice_argument<cli::Theme>(arguments, name, cli::theme_value_names());
}

ArgumentResult<std::optional<cli::Theory>> optional_theory_argument(const json& arguments, std::string_view name) {
    return optional_choice_argument<cli::Theory>(arguments, name, cli::theory_value_names());
}

// The caller picks whether case is ignored. A failure carries the matcher's own "invalid variant:
// {}" message, with no argument name.
std::expected<cli::ResultLayer, std::string> diagram_from_str(std::string_view text, bool ignore_ascii_case) {
    return match_choice<cli::ResultLayer>(cli::diagram_value_names(), text, ignore_ascii_case);
}

std::expected<cli::Theme, std::string> theme_from_str(std::string_view text, bool ignore_ascii_case) {
    return match_choice<cli::Theme>(cli::theme_value_names(), text, ignore_ascii_case);
}

std::expected<cli::Theory, std::string> theory_from_str(std::string_view text, bool ignore_ascii_case) {
    return match_choice<cli::Theory>(cli::theory_value_names(), text, ignore_ascii_case);
}

}  // namespace kx::mcp
