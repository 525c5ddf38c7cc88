// analysis/results.cpp: the display of a result's status.
#include "analysis/results.hpp"

namespace kx::analysis {

std::string_view result_status_text(ResultStatus status) {
    switch (status) {
        case ResultStatus::not_run: return "not run";
        case ResultStatus::stale: return "stale (model changed)";
        case ResultStatus::current: return "current";
        case ResultStatus::failed: return "failed";
    }
    return "failed";
}

}  // namespace kx::analysis
