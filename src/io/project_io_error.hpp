// io/project_io_error.hpp: the one error of loading and saving a project file, and its messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/io_error.hpp"
#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"

namespace kx::io {

/// Every way loading or saving a project fails. The variants stand in a fixed order that callers
/// may rely on; each prints with `display_project_io_error`.
struct ProjectIoError {
    /// The file could not be read, or its bytes are not UTF-8.
    struct ReadFailed {
        std::string path;
        base::IoError error;
    };
    /// The target could not be written (nothing was changed on disk).
    struct WriteFailed {
        std::string path;
        base::IoError error;
    };
    /// The JSON reader's message with its position, or the writer's message.
    struct InvalidJson {
        std::string message;
    };
    /// `format_version` absent, null, or not an unsigned integer.
    struct MissingFormatVersion {};
    struct UnsupportedFormatVersion {
        std::uint64_t found = 0;
        std::uint32_t supported = 1;
    };
    /// `unit` as written in the file; `field` the key under `units`.
    struct UnknownUnit {
        std::string unit;
        std::string field;
    };
    /// A store operation refused an entity while the model was built.
    struct InvalidModel {
        core::ModelError error;
    };
    struct InvalidDisplayColor {
        std::string value;
        core::EntityId section = 0;
    };
    /// `value` is NaN or ±inf; `key` the record key that would hold it.
    struct NonFiniteValue {
        core::EntityRef subject;
        std::string key;
        double value = 0.0;
    };
    struct NonFiniteAnalysisSetting {
        std::string key;
        double value = 0.0;
    };
    /// `part` counts from 1 within the section's list.
    struct InvalidSectionPart {
        core::EntityId section = 0;
        std::uint64_t part = 0;
        std::string message;
    };
    struct DuplicateSupportDisplacement {
        core::EntityId load_case = 0;
        core::EntityId node = 0;
    };

    std::variant<ReadFailed, WriteFailed, InvalidJson, MissingFormatVersion, UnsupportedFormatVersion, UnknownUnit,
                 InvalidModel, InvalidDisplayColor, NonFiniteValue, NonFiniteAnalysisSetting, InvalidSectionPart,
                 DuplicateSupportDisplacement>
        kind;
};

/// The message of the error, e.g. "invalid project file: node 3 already exists". The one place these
/// texts live.
std::string display_project_io_error(const ProjectIoError& error);

}  // namespace kx::io
