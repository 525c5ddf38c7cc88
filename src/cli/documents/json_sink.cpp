// cli/documents/json_sink.cpp: the tree and text sinks of the result documents.
#include "cli/documents/json_sink.hpp"

#include <utility>

namespace kx::cli {

// Places a value where the next one belongs: as the root when nothing is open, under the last key
// when the innermost container is an object, or at the end of an array. The returned pointer lets
// begin_object and begin_array open the new container.
nlohmann::json* JsonTreeSink::put(nlohmann::json value) {
    // With nothing open, a second top-level value replaces the first.
    if (open_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    nlohmann::json& container = *open_.back();
    if (container.is_object()) {
        // key_ is whatever the last key() call stored; writing the same key twice overwrites the
        // earlier value.
        nlohmann::json& slot = container[key_];
        slot = std::move(value);
        return &slot;
    }
    // Only the innermost open container grows, so the pointers to the outer ones stay valid.
    container.push_back(std::move(value));
    return &container.back();
}

// The pointer to the placed container goes on the stack, so every later value lands inside it
// until the matching end pops it.
void JsonTreeSink::begin_object() { open_.push_back(put(nlohmann::json::object())); }
void JsonTreeSink::end_object() { open_.pop_back(); }
void JsonTreeSink::begin_array() { open_.push_back(put(nlohmann::json::array())); }
void JsonTreeSink::end_array() { open_.pop_back(); }
// Only remembers the key; the next put into an object consumes it.
void JsonTreeSink::key(std::string_view key) { key_.assign(key); }
// Arrays in the tree grow by push_back anyway, so nothing needs marking here; the text sink passes
// it on to its writer.
void JsonTreeSink::element() {}
void JsonTreeSink::string(std::string_view text) { put(std::string(text)); }
void JsonTreeSink::unsigned_number(std::uint64_t value) { put(value); }
void JsonTreeSink::signed_number(std::int64_t value) { put(value); }
void JsonTreeSink::number(double value) { put(value); }
void JsonTreeSink::boolean(bool value) { put(value); }
void JsonTreeSink::null() { put(nullptr); }
// Moves the root out, so a second take returns what the move left behind.
nlohmann::json JsonTreeSink::take() { return std::move(root_); }

JsonTextSink::JsonTextSink(std::string& output) : output_(output), writer_(io::json::Writer::pretty(output)) {}
// With a drain, finished text is handed over in pieces instead of accumulating whole in output.
JsonTextSink::JsonTextSink(std::string& output, std::function<void(std::string&)> drain, std::size_t piece_bytes)
    : output_(output), writer_(io::json::Writer::pretty(output)), drain_(std::move(drain)), piece_bytes_(piece_bytes) {}

// The writer only ever appends to its output, so emptying it between two values changes nothing it writes.
void JsonTextSink::drain_full_piece() {
    // The size is checked only after a container closes, so a piece can exceed piece_bytes. For
    // example, with 1 MiB pieces and 1.3 MiB written when an array ends, all 1.3 MiB go out at
    // once.
    if (drain_ && output_.size() >= piece_bytes_) {
        drain_(output_);
        output_.clear();
    }
}

void JsonTextSink::begin_object() { writer_.begin_object(); }
void JsonTextSink::end_object() {
    writer_.end_object();
    drain_full_piece();
}
void JsonTextSink::begin_array() { writer_.begin_array(); }
void JsonTextSink::end_array() {
    writer_.end_array();
    drain_full_piece();
}
void JsonTextSink::key(std::string_view key) { writer_.key(key); }
void JsonTextSink::element() { writer_.element(); }
void JsonTextSink::string(std::string_view text) { writer_.string(text); }
void JsonTextSink::unsigned_number(std::uint64_t value) { writer_.unsigned_number(value); }
void JsonTextSink::signed_number(std::int64_t value) { writer_.signed_number(value); }
void JsonTextSink::number(double value) { writer_.number(value); }
void JsonTextSink::boolean(bool value) { writer_.boolean(value); }
void JsonTextSink::null() { writer_.null(); }

// A missing value still writes its key, with null, so the member set stays fixed.
void optional_number_member(JsonSink& sink, std::string_view key, std::optional<double> value) {
    sink.key(key);
    if (value) {
        sink.number(*value);
    } else {
        sink.null();
    }
}

void number_member(JsonSink& sink, std::string_view key, double value) {
    sink.key(key);
    sink.number(value);
}

void unsigned_member(JsonSink& sink, std::string_view key, std::uint64_t value) {
    sink.key(key);
    sink.unsigned_number(value);
}

// Interleaves the extra members into an object whose own keys come in ascending order; extra must
// itself be sorted ascending by key.
MergedMembers::MergedMembers(JsonSink& sink, std::span<const ExtraMember> extra) : sink_(sink), extra_(extra) {}

void MergedMembers::key(std::string_view key) {
    // Before each own key, flushes every extra key that sorts lower. With extra "a" and "m" and
    // own key "k", "a" is written first, then "k"; "m" waits.
    for (; next_ < extra_.size() && extra_[next_].key < key; ++next_) {
        sink_.key(extra_[next_].key);
        extra_[next_].write(sink_);
    }
    sink_.key(key);
}

// Writes the extras sorting after the last own key; it must run before the object is closed, or
// those members are lost.
void MergedMembers::finish() {
    for (; next_ < extra_.size(); ++next_) {
        sink_.key(extra_[next_].key);
        extra_[next_].write(sink_);
    }
}

}  // namespace kx::cli
