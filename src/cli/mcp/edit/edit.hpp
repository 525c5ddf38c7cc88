// cli/mcp/edit/edit.hpp: the edit_model transaction. A batch of operations runs in order against one
// loaded (or new) project; the project is validated and saved whole only when every operation
// succeeded, so a failed batch, a dry run and every request error leave the file as it was.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/file_lock.hpp"
#include "cli/mcp/arguments.hpp"
#include "cli/mcp/edit/operation.hpp"
#include "cli/mcp/tool_result.hpp"
#include "core/model/entities.hpp"
#include "io/load.hpp"
#include "io/project.hpp"

namespace kx::mcp {

/// The project an edit starts from, and whether this call started it new.
struct LoadedProject {
    io::Project project;
    bool created = false;
};

/// Runs one edit_model call. The reply text (pretty JSON) with `is_error` false when the batch was
/// applied or dry-run, true when an operation failed; or a request error message (a bad argument, a
/// project that cannot be loaded or saved, a project being edited elsewhere), to which the caller adds
/// "error: ". Unless it is a dry run, an edit of an existing file holds an exclusive lock on it from before it is
/// read until it has been replaced (`base::lock_for_replacement`), so that edits of one file by several servers
/// take turns and none is lost; a lock still held elsewhere after `base::replacement_lock_wait` gives "{path} is
/// being edited elsewhere: ..." and nothing is written. A new file (`create_if_missing`) is made whole, with the
/// batch applied, and put in place only if the name is still free (`io::create_project`); when another call
/// created it first, the batch is applied to that file as an edit. An empty regular file under the name that the
/// call can lock is, with `create_if_missing`, taken for a creation that was interrupted (`ReplacementLock::empty`)
/// and replaced by the new project under the lock (`created` true). The project is read by `reading`, and only a
/// regular file, or a name that holds nothing yet, is ever edited or created: anything else (a FIFO, a device, one
/// of the server's own streams) is refused by the reader's words, before it is opened, and nothing is written.
std::expected<ToolOutcome, std::string> run_edit_model(const nlohmann::json& arguments, const io::ReadRules& reading);

/// Loads the project at `path` by `reading`, or, when the path does not exist and `create` is set, starts a new one
/// named after the file's stem. Only "no such file" and "not a directory" mean absent: any other failure
/// to query the path goes to the loader, whose error is reported.
std::expected<LoadedProject, std::string> load_or_create_model(const std::string& path, bool create,
                                                               const io::ReadRules& reading);

/// A new project: the name, an empty model at revision 0 with the default analysis settings, and the
/// display units m, mm, kN, kN·m, kN/m, MPa, mm, mrad, cm², cm⁴.
io::Project empty_model(std::string name);

/// The request error of an edit that could not lock its project: "{path} is being edited elsewhere: ..." for a
/// lock held elsewhere past the wait or refused by the system, the loader's "cannot read {path}: {reason}" when
/// the file cannot be opened.
std::string lock_error_message(const std::string& path, const base::LockError& error);

namespace detail {

/// `run_edit_model` with the lock's system calls and clock given, and the saver's system calls.
std::expected<ToolOutcome, std::string> run_edit_model(
    const nlohmann::json& arguments, const io::ReadRules& reading, const base::detail::LockCalls& lock_calls,
    const base::detail::FileSystemCalls& file_calls = base::detail::system_file_calls());

}  // namespace detail

}  // namespace kx::mcp
