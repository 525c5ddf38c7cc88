// report/context.cpp: the name of the analysis theory.
#include "report/context.hpp"

namespace kx::report {

std::string_view describe_analysis_theory(const core::Model& model) {
    return model.analysis.order == core::AnalysisOrder::second_order ? "Second-order elastic (P-Δ and P-δ)"
                                                                      : "First-order linear elastic";
}

}  // namespace kx::report
