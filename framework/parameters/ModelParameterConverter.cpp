/*
 * Routes conversions between normalised and plain values through two process-wide functions set by
 * install(). Until they are set, or after reset(), values pass through unchanged.
 */
#include "framework/parameters/ModelParameterConverter.h"

#include <atomic>

namespace qx
{

    namespace
    {
        std::atomic<ModelParameterConverter::ToPlainFn> toPlainFn { nullptr };
        std::atomic<ModelParameterConverter::ToNormalisedFn> toNormalisedFn { nullptr };
    }

    void ModelParameterConverter::install (ToPlainFn toPlain, ToNormalisedFn toNormalised) noexcept
    {
        toPlainFn.store (toPlain);
        toNormalisedFn.store (toNormalised);
    }

    void ModelParameterConverter::reset() noexcept
    {
        install (nullptr, nullptr);
    }

    float ModelParameterConverter::toPlain (int typeNumber, int parameterIndex, float normalised) noexcept
    {
        // The pointer is loaded once and kept, so a reset() on another thread between the test and
        // the call cannot turn it into a null call.
        if (auto fn = toPlainFn.load())
            return fn (typeNumber, parameterIndex, normalised);

        return normalised;
    }

    float ModelParameterConverter::toNormalised (int typeNumber, int parameterIndex, float plain) noexcept
    {
        if (auto fn = toNormalisedFn.load())
            return fn (typeNumber, parameterIndex, plain);

        return plain;
    }

} // namespace qx
