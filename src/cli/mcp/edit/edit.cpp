// cli/mcp/edit/edit.cpp: the edit_model transaction: arguments, loading or creating the project, the
// operations in order, validation, the one save, and the reply.
#include "cli/mcp/edit/edit.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_lock.hpp"
#include "base/io_error.hpp"
#include "base/unicode.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/documents/validation_json.hpp"
#include "cli/mcp/edit/loads.hpp"
#include "cli/mcp/edit/structure.hpp"
#include "core/validation/diagnostic.hpp"
#include "core/validation/validate_model.hpp"
#include "io/load.hpp"
#include "io/project_io_error.hpp"
#include "io/save.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

using Operation = OperationResult (*)(core::Model&, const json&);

struct OperationEntry {
    std::string_view name;
    Operation apply;
};

// In the order the "unknown op" message lists them.
constexpr std::array<OperationEntry, 15> operations{{
    {"add_material_from_catalog", apply_add_material_from_catalog},
    {"add_section_from_catalog", apply_add_section_from_catalog},
    {"add_member_profile", apply_add_member_profile},
    {"add_nodes", apply_add_nodes},
    {"add_members", apply_add_members},
    {"set_member_profile", apply_set_member_profile},
    {"set_member_releases", apply_set_member_releases},
    {"remove_members", apply_remove_members},
    {"remove_nodes", apply_remove_nodes},
    {"set_support", apply_set_support},
    {"add_load_case", apply_add_load_case},
    {"add_nodal_load", apply_add_nodal_load},
    {"add_member_load", apply_add_member_load},
    {"add_load_combination", apply_add_load_combination},
    {"set_analysis_settings", apply_set_analysis_settings},
}};

std::string unknown_op_message(std::string_view name) {
    std::string text = "unknown op `" + std::string(name) + "`; expected one of: ";
    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (i > 0) text += ", ";
        text += operations[i].name;
    }
    return text;
}

// Applies one operation; the message that ends the batch when it fails.
OperationResult apply_operation(core::Model& model, const json& operation) {
    const json* op = nullptr;
    if (operation.is_object())
        if (const auto found = operation.find("op"); found != operation.end() && found->is_string()) op = &*found;
    if (op == nullptr) return std::unexpected("every operation is an object with an `op` name");
    const std::string& name = op->get_ref<const std::string&>();
    for (const OperationEntry& entry : operations)
        if (entry.name == name) return entry.apply(model, operation);
    return std::unexpected(unknown_op_message(name));
}

// The `op` member of a failing operation as it was sent, or null.
json sent_op(const json& operation) {
    if (!operation.is_object()) return nullptr;
    const auto found = operation.find("op");
    return found == operation.end() ? json(nullptr) : *found;
}

std::string failed_reply(std::size_t index, const json& operation, std::string message) {
    json reply = json::object();
    reply["status"] = "failed";
    reply["written"] = false;
    reply["failed_operation"] = index;
    reply["op"] = sent_op(operation);
    reply["error"] = std::move(message);
    reply["note"] = "Nothing was written: the batch is all or nothing.";
    return cli::json_pretty(reply);
}

// The project name of a new file: the stem of its final component, or "New project" when there is
// none or it is not text. "frame.json" → "frame", ".hidden" → ".hidden", "a.b.json" → "a.b".
std::string new_project_name(const std::filesystem::path& path) {
    const std::filesystem::path file_name = path.filename();
    if (file_name.empty() || file_name == "." || file_name == "..") return "New project";
    const std::string stem = file_name.stem().string();
    if (stem.empty() || !base::is_valid_utf8(stem)) return "New project";
    return stem;
}

// A path that names nothing: only "no such file" and "not a directory" say so. Any other failure to
// query it (a symlink loop, no permission) is left to the loader, so that its error is seen instead of
// an empty project being saved over whatever is there.
bool path_is_absent(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

enum class Write : std::uint8_t {
    none,     // a dry run
    replace,  // an existing file, locked by the caller
    create,   // a new file, which must not exist when it is put in place
};

// The reply to a batch that was applied whole: what was written, the results of its operations and what validation
// of the edited model found.
std::string applied_reply(const std::string& path, std::uint64_t revision, std::uint64_t starting_revision,
                          json results, const std::vector<core::Diagnostic>& diagnostics, Write write, bool created) {
    std::size_t errors = 0;
    for (const core::Diagnostic& diagnostic : diagnostics)
        if (diagnostic.severity == core::Severity::error) ++errors;
    json reply = json::object();
    reply["status"] = write == Write::none ? "dry_run" : "applied";
    reply["written"] = write != Write::none;
    reply["created"] = created;
    reply["file"] = path;
    reply["model_revision"] = revision;
    reply["changed"] = revision != starting_revision;
    reply["operations"] = std::move(results);
    reply["valid"] = !core::has_errors(diagnostics);
    reply["errors"] = errors;
    reply["warnings"] = diagnostics.size() - errors;
    reply["diagnostics"] = cli::diagnostics_json(diagnostics);
    return cli::json_pretty(reply);
}

// Applies the batch to `project`, validates the result and writes it as `write` says; `lock` (the file's, when it
// is replaced) is released as soon as the file is. The reply: the applied batch, or the failed operation with
// nothing written; a request error when the file cannot be written; none when a new file's name was taken by
// another call in the meantime (nothing written then either).
std::expected<std::optional<ToolOutcome>, std::string> apply_and_write(const std::string& path, io::Project& project,
                                                                       const json& batch, Write write, bool created,
                                                                       const base::detail::FileSystemCalls& calls,
                                                                       base::HeldLock lock = {}) {
    const std::uint64_t starting_revision = project.model.revision;
    // All or nothing without a copy per operation: a failure drops the whole project unsaved.
    json results = json::array();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const json& operation = batch[i];
        auto result = apply_operation(project.model, operation);
        if (!result) return ToolOutcome{failed_reply(i, operation, std::move(result.error())), true};
        results.push_back(std::move(*result));
    }

    const std::vector<core::Diagnostic> diagnostics = core::validate_model(project.model);
    // The reply is made before the file is written, so that memory running out while it is made fails the call with
    // nothing written, rather than a call whose file was written.
    ToolOutcome applied{applied_reply(path, project.model.revision, starting_revision, std::move(results),
                                      diagnostics, write, created),
                        false};
    if (write == Write::replace) {
        if (auto saved = io::detail::save_project(path, project, calls); !saved)
            return std::unexpected(io::display_project_io_error(saved.error()));
        lock = base::HeldLock();  // the file is replaced: the next edit may read it while this call ends
    } else if (write == Write::create) {
        const auto made = io::detail::create_project(path, project, calls);
        if (!made) return std::unexpected(io::display_project_io_error(made.error()));
        if (!*made) return std::nullopt;
    }
    return applied;
}

// The loader's words for a path it cannot read: "cannot read {path}: {reason}".
std::string read_error_message(const std::filesystem::path& path, base::IoError error) {
    return io::display_project_io_error(
        io::ProjectIoError{io::ProjectIoError::ReadFailed{base::path_to_text_lossy(path), std::move(error)}});
}

}  // namespace

io::Project empty_model(std::string name) { return io::new_project(std::move(name)); }

std::expected<LoadedProject, std::string> load_or_create_model(const std::string& path_text, bool create,
                                                               const io::ReadRules& reading) {
    const std::filesystem::path path(path_text);
    // The existence test below would look at a shorter name than the one held; the loader's own
    // refusal of such a path is the message.
    if (auto whole = base::check_path_has_no_nul(path); !whole)
        return std::unexpected(read_error_message(path, whole.error()));
    if (path_is_absent(path)) {
        if (!create)
            return std::unexpected(path_text + " does not exist; pass `create_if_missing: true` to create it");
        return LoadedProject{empty_model(new_project_name(path)), true};
    }
    auto project = io::load_project(path, reading);
    if (!project) return std::unexpected(io::display_project_io_error(project.error()));
    return LoadedProject{std::move(*project), false};
}

std::string lock_error_message(const std::string& path, const base::LockError& error) {
    using Kind = base::LockError::Kind;
    const auto wait_s = std::chrono::duration_cast<std::chrono::seconds>(base::replacement_lock_wait).count();
    switch (error.kind) {
        case Kind::timed_out:
            return path + " is being edited elsewhere: still locked after " + std::to_string(wait_s) +
                   " s; nothing was written";
        case Kind::cannot_lock:
            return path + " is being edited elsewhere or cannot be locked (" + base::format_io_error(error.error) +
                   "); nothing was written";
        case Kind::cannot_open_file:
            return read_error_message(path, error.error);
    }
    return {};
}

std::expected<ToolOutcome, std::string> run_edit_model(const json& arguments, const io::ReadRules& reading) {
    return detail::run_edit_model(arguments, reading, base::detail::system_lock_calls());
}

namespace detail {

std::expected<ToolOutcome, std::string> run_edit_model(const json& arguments, const io::ReadRules& reading,
                                                       const base::detail::LockCalls& lock_calls,
                                                       const base::detail::FileSystemCalls& file_calls) {
    constexpr std::array<std::string_view, 4> allowed{"path", "operations", "create_if_missing", "dry_run"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return std::unexpected(checked.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return std::unexpected(path.error());
    const auto batch = optional_array_argument(arguments, "operations");
    if (!batch) return std::unexpected(batch.error());
    if (*batch == nullptr) return std::unexpected("`operations` (an array of operations) is required");
    const auto create_flag = optional_bool_argument(arguments, "create_if_missing");
    if (!create_flag) return std::unexpected(create_flag.error());
    const bool create = create_flag->value_or(false);
    const auto dry_run_flag = optional_bool_argument(arguments, "dry_run");
    if (!dry_run_flag) return std::unexpected(dry_run_flag.error());

    // Only a regular file is a project to edit, whatever else `reading` would read: a file put in place of a FIFO
    // or a device would take its name from whoever writes into it or reads from it. What the path already shows
    // is refused before anything opens it (opening a FIFO would connect its writer); what it leads to by the time
    // it is read is refused by the reader.
    io::ReadRules edit_reading = reading;
    edit_reading.regular_file_only = true;
    if (auto allowed = io::check_project_path(*path, edit_reading); !allowed)
        return std::unexpected(read_error_message(*path, allowed.error()));

    // A dry run writes nothing and takes no lock.
    if (dry_run_flag->value_or(false)) {
        auto loaded = load_or_create_model(*path, create, edit_reading);
        if (!loaded) return std::unexpected(loaded.error());
        auto reply = apply_and_write(*path, loaded->project, **batch, Write::none, loaded->created, file_calls);
        if (!reply) return std::unexpected(std::move(reply.error()));
        return std::move(**reply);
    }

    // From reading the project to replacing it no other edit of the file may run: both would start from the same
    // content, and the later rename would drop the earlier edit although it was reported as applied.
    const auto deadline = lock_calls.now() + base::replacement_lock_wait;
    for (;;) {
        auto locked = base::detail::lock_for_replacement(*path, lock_calls);
        if (!locked) return std::unexpected(lock_error_message(*path, locked.error()));
        if (locked->exists) {
            // An empty file that this call could lock is no project but a creation that nobody holds any more: the
            // empty file that stands for the content on a file system without hard links or rename flags, left by a
            // creator that was killed (or that gave the name up to this call). A creation takes it over, replacing it
            // under the lock as an edit replaces a file; any other call reads it, as it would any empty file.
            const bool takes_over = create && locked->empty;
            io::Project project;
            if (takes_over) {
                project = empty_model(new_project_name(*path));
            } else {
                auto loaded = io::load_project(*path, edit_reading);
                if (!loaded) return std::unexpected(io::display_project_io_error(loaded.error()));
                project = std::move(*loaded);
            }
            auto reply = apply_and_write(*path, project, **batch, Write::replace, takes_over, file_calls,
                                         std::move(locked->lock));
            if (!reply) return std::unexpected(std::move(reply.error()));
            return std::move(**reply);
        }
        if (!create) return std::unexpected(*path + " does not exist; pass `create_if_missing: true` to create it");
        // A new file appears whole with the batch applied, or not at all: nothing half-made for a reader that takes
        // no lock, and nothing left behind by a failed batch.
        io::Project project = empty_model(new_project_name(*path));
        auto reply = apply_and_write(*path, project, **batch, Write::create, true, file_calls);
        if (!reply) return std::unexpected(std::move(reply.error()));
        if (*reply) return std::move(**reply);
        // Another call created the file since it was looked up: the batch is applied to that file, as an edit.
        if (lock_calls.now() >= deadline)
            return std::unexpected(lock_error_message(*path, base::LockError{base::LockError::Kind::timed_out, {}}));
    }
}

}  // namespace detail

}  // namespace kx::mcp
