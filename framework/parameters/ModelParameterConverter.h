#pragma once

namespace qx
{

    /** The conversion between a model parameter's normalised position (0..1) and its plain value, as
    the engine's model factory defines it. The framework cannot see the models, so the product
    installs the model factory's two functions here once at start-up (before any effect is cloned);
    until then an identity stands in (plain == normalised).

    Both functions take the effect's model type number and the parameter's engine index; the
    model factory answers -1000 for a type number it does not know.

    Threads: install once, on the message thread, before use; the calls themselves are lock-free,
    do not allocate and may run on any thread.
*/
    struct ModelParameterConverter
    {
        using ToPlainFn = float (*) (int typeNumber, int parameterIndex, float normalised);
        using ToNormalisedFn = float (*) (int typeNumber, int parameterIndex, float plain);

        /** Installs the two functions; a null pointer restores the identity for that direction. */
        static void install (ToPlainFn toPlain, ToNormalisedFn toNormalised) noexcept;

        /** Restores the identity in both directions. */
        static void reset() noexcept;

        static float toPlain (int typeNumber, int parameterIndex, float normalised) noexcept;
        static float toNormalised (int typeNumber, int parameterIndex, float plain) noexcept;
    };

} // namespace qx
