#pragma once

#include <complex>
#include <initializer_list>

namespace tw::dsp
{
    /** A polynomial in s of degree 0 to 7, coefficients in rising powers (c[i] multiplies s^i).

        Fixed capacity, copied by value; nothing here allocates, so polynomials may be built and
        solved on the audio thread. Every operation that produces a polynomial trims it: the
        highest coefficient in use is non-zero, or only c[0] is left (the zero polynomial is
        count 1, c[0] = 0).
    */
    struct Polynomial
    {
        static constexpr int capacity = 8;

        Polynomial() noexcept = default;
        /** The given coefficients in rising powers (at most eight; extra ones are ignored). */
        Polynomial (std::initializer_list<float> risingPowers) noexcept;

        int degree() const noexcept { return count - 1; }

        /** Drops trailing zero coefficients; keeps at least c[0]. */
        void trim() noexcept;

        /** The product; the zero polynomial when it would need more than eight coefficients. */
        static Polynomial multiply (const Polynomial& a, const Polynomial& b) noexcept;
        /** a + b, trimmed. */
        static Polynomial sum (const Polynomial& a, const Polynomial& b) noexcept;
        /** a - b, trimmed. */
        static Polynomial difference (const Polynomial& a, const Polynomial& b) noexcept;

        void add (const Polynomial& other) noexcept;
        void subtract (const Polynomial& other) noexcept;
        void assign (const Polynomial& other) noexcept;

        /** Divides by the leading coefficient L, which it returns (the leading coefficient becomes
            exactly 1). A zero polynomial is left alone and 0 is returned. */
        float makeMonic() noexcept;

        /** The value at a complex argument (in double). */
        std::complex<double> valueAt (std::complex<double> s) const noexcept;

        /** The degree() roots as real and imaginary parts (a conjugate pair occupies two
            consecutive entries); nothing is written for a constant polynomial.

            Degree 1 and 2 by their closed forms, degree 3 by Newton's method from -30 with the
            closed (trigonometric or Cardano) form as fallback, degree 4 and above as the
            eigenvalues of the companion matrix (EISPACK's balance, Hessenberg reduction and
            shifted QR, all on the stack).

            Returns false when the roots cannot be trusted: a non-finite coefficient, a count
            outside 1..8, or a QR iteration that did not converge. Entries that were not found
            are then NaN, and callers should keep whatever they designed before.
        */
        bool roots (double* re, double* im) const noexcept;

        float c[capacity] {};
        int count = 1;
    };
} // namespace tw::dsp
