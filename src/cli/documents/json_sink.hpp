// cli/documents/json_sink.hpp: one way to write the result documents, into a value tree or straight into their
// pretty text. The writers give every object's keys in ascending byte order, so both ways yield the same
// document; the text way skips the tree, whose nodes cost far more than the bytes of a large result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/json/writer.hpp"

namespace kx::cli {

/// Receives one JSON value as a sequence of calls: containers opened and closed, each member's key or
/// each element announced before its value.
class JsonSink {
public:
    virtual ~JsonSink() = default;
    virtual void begin_object() = 0;
    virtual void end_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    /// The key of the next member of the open object; its value follows.
    virtual void key(std::string_view key) = 0;
    /// The next element of the open array; its value follows.
    virtual void element() = 0;
    virtual void string(std::string_view text) = 0;
    virtual void unsigned_number(std::uint64_t value) = 0;
    virtual void signed_number(std::int64_t value) = 0;
    /// A value that is not finite is written as null.
    virtual void number(double value) = 0;
    virtual void boolean(bool value) = 0;
    virtual void null() = 0;

protected:
    JsonSink() = default;
    JsonSink(const JsonSink&) = default;
    JsonSink& operator=(const JsonSink&) = default;
};

/// Builds the value tree.
class JsonTreeSink final : public JsonSink {
public:
    void begin_object() override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void key(std::string_view key) override;
    void element() override;
    void string(std::string_view text) override;
    void unsigned_number(std::uint64_t value) override;
    void signed_number(std::int64_t value) override;
    void number(double value) override;
    void boolean(bool value) override;
    void null() override;
    /// The finished value.
    nlohmann::json take();

private:
    nlohmann::json* put(nlohmann::json value);

    nlohmann::json root_;
    std::vector<nlohmann::json*> open_;  // the open containers, innermost last
    std::string key_;
};

/// Appends the pretty text `json_pretty` gives for the same value.
class JsonTextSink final : public JsonSink {
public:
    explicit JsonTextSink(std::string& output);
    /// Hands the text written so far to `drain`, then empties `output`, whenever a container closes with at
    /// least `piece_bytes` in it: a large document is printed piece by piece and never held whole.
    JsonTextSink(std::string& output, std::function<void(std::string&)> drain, std::size_t piece_bytes);
    void begin_object() override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void key(std::string_view key) override;
    void element() override;
    void string(std::string_view text) override;
    void unsigned_number(std::uint64_t value) override;
    void signed_number(std::int64_t value) override;
    void number(double value) override;
    void boolean(bool value) override;
    void null() override;

private:
    void drain_full_piece();

    std::string& output_;
    io::json::Writer writer_;
    std::function<void(std::string&)> drain_;
    std::size_t piece_bytes_ = 0;
};

/// The member `key` with a number, or null when absent.
void optional_number_member(JsonSink& sink, std::string_view key, std::optional<double> value);
void number_member(JsonSink& sink, std::string_view key, double value);
void unsigned_member(JsonSink& sink, std::string_view key, std::uint64_t value);

/// A member that an entry adds to the object its block writes.
struct ExtraMember {
    std::string_view key;
    std::function<void(JsonSink&)> write;
};

/// The keys of one object written through it come out in ascending order when the object's own keys
/// are given ascending and `extra` is sorted: each extra member goes in before the first own key above it.
class MergedMembers {
public:
    MergedMembers(JsonSink& sink, std::span<const ExtraMember> extra);
    /// Writes the extra members below `key`, then `key`; its value follows.
    void key(std::string_view key);
    /// Writes the remaining extra members; the object is then ready to close.
    void finish();

private:
    JsonSink& sink_;
    std::span<const ExtraMember> extra_;
    std::size_t next_ = 0;
};

}  // namespace kx::cli
