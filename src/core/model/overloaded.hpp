// core/model/overloaded.hpp: one visitor made of several lambdas, for std::visit over the model's variants.
#pragma once

namespace kx::core::detail {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace kx::core::detail
