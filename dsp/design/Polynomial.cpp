/*
 * Does arithmetic on short real polynomials with float coefficients and finds their roots in
 * double. roots divides by the leading coefficient and chooses by degree: closed forms for one and
 * two, Newton with a closed-form fallback for three. Higher degrees become the eigenvalues of a
 * companion matrix, which passes through balance, reduceToHessenberg and hessenbergEigenvalues in
 * that order. Coefficients lie in rising powers, and count says how many are in use. Sums and
 * products are trimmed so that count keeps giving the true degree.
 */
#include "dsp/design/Polynomial.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw::dsp
{
    namespace
    {
        // A polynomial of capacity coefficients has degree capacity - 1, so the companion matrix
        // of the highest degree fits.
        constexpr int kMatrix = Polynomial::capacity;

        /** An n x n matrix held column-major in a fixed 8 x 8 array, indexed from 1 as in the
            EISPACK listings the routines below follow. */
        struct Matrix
        {
            // Element a (2, 1) is m[1] and a (1, 2) is m[kMatrix]; an index of 0 lies outside the
            // matrix.
            double& operator() (int row, int column) noexcept { return m[(row - 1) + kMatrix * (column - 1)]; }
            double m[kMatrix * kMatrix] {};
        };

        // A sign of 0 counts as positive, so p + signOf (z, p) cannot cancel.
        double signOf (double magnitude, double sign) noexcept { return sign >= 0.0 ? std::abs (magnitude) : -std::abs (magnitude); }

        /** Balances the matrix by exact powers of the radix so that rows and columns have
            comparable norms (EISPACK balanc, without the isolation of eigenvalues). */
        void balance (Matrix& a, int n) noexcept
        {
            constexpr double radix = 16.0;
            constexpr double radixSquared = radix * radix;

            // Ends at the first sweep that changes nothing. The limit bounds the running time; a
            // matrix left there still has the same eigenvalues, since each step is a similarity.
            for (int sweep = 0; sweep < 64; ++sweep)
            {
                bool converged = true;

                for (int i = 1; i <= n; ++i)
                {
                    double r = 0.0, c = 0.0;

                    for (int j = 1; j <= n; ++j)
                    {
                        // The diagonal is left out because scaling row and column i by inverse
                        // factors does not change it.
                        if (j != i)
                        {
                            c += std::abs (a (j, i));
                            r += std::abs (a (i, j));
                        }
                    }

                    // With c at 0 the first loop below would never end, as 0 times radixSquared
                    // stays 0.
                    if (c == 0.0 || r == 0.0)
                        continue;

                    // Column i is multiplied by f and row i by 1 / f, so their ratio changes by f
                    // squared, hence radixSquared. With c = 1 and r = 1000, g is 62.5, and one
                    // step to f = 16 and c = 256 ends the loop.
                    double g = r / radix, f = 1.0;
                    const double s = c + r;

                    while (c < g)
                    {
                        f *= radix;
                        c *= radixSquared;
                    }

                    g = r * radix;

                    while (c > g)
                    {
                        f /= radix;
                        c /= radixSquared;
                    }

                    // Scales only when the sum of both norms falls by more than 5 percent, so that
                    // sweeps do not go on for tiny gains. In the example above 1256 / 16 = 78.5 is
                    // far below 0.95 x 1001.
                    if ((c + r) / f < 0.95 * s)
                    {
                        converged = false;
                        g = 1.0 / f;

                        for (int j = 1; j <= n; ++j)
                            a (i, j) *= g;

                        for (int j = 1; j <= n; ++j)
                            a (j, i) *= f;
                    }
                }

                if (converged)
                    return;
            }
        }

        /** Reduces to upper Hessenberg form by stabilised elementary similarity transforms
            (EISPACK elmhes). The multipliers are left below the sub-diagonal. */
        void reduceToHessenberg (Matrix& a, int n) noexcept
        {
            // Step m clears column m - 1 below row m. A companion matrix already has this shape,
            // so for it each y is 0.
            for (int m = 2; m < n; ++m)
            {
                double x = 0.0;
                int i = m;

                // Taking the largest entry as pivot keeps the multipliers y / x at most 1 in size,
                // which limits the growth of rounding errors.
                for (int j = m; j <= n; ++j)
                {
                    if (std::abs (a (j, m - 1)) > std::abs (x))
                    {
                        x = a (j, m - 1);
                        i = j;
                    }
                }

                // Exchanging the rows alone would change the eigenvalues; exchanging the same
                // columns too makes it a similarity. To the left of column m - 1 these rows hold
                // only old multipliers.
                if (i != m)
                {
                    for (int j = m - 1; j <= n; ++j)
                        std::swap (a (i, j), a (m, j));

                    for (int j = 1; j <= n; ++j)
                        std::swap (a (j, i), a (j, m));
                }

                if (x == 0.0)
                    continue;

                for (i = m + 1; i <= n; ++i)
                {
                    double y = a (i, m - 1);

                    if (y == 0.0)
                        continue;

                    y /= x;
                    a (i, m - 1) = y;

                    // Subtracting y times row m from row i is paired with adding y times column i
                    // to column m, the inverse on the other side, which keeps the eigenvalues.
                    for (int j = m; j <= n; ++j)
                        a (i, j) -= y * a (m, j);

                    for (int j = 1; j <= n; ++j)
                        a (j, m) += y * a (j, i);
                }
            }
        }

        /** Eigenvalues of an upper Hessenberg matrix by the double-shift QR iteration (EISPACK
            hqr): at most 30 n iterations in all, exceptional shifts after 10 and 20 iterations on
            one eigenvalue. Returns false when the budget runs out; the eigenvalues not found are
            then NaN. */
        bool hessenbergEigenvalues (Matrix& a, int n, double* wr, double* wi) noexcept
        {
            double anorm = 0.0;

            for (int i = 1; i <= n; ++i)
                for (int j = std::max (i - 1, 1); j <= n; ++j)
                    anorm += std::abs (a (i, j));

            // nn is the last row of the block still to be solved, as eigenvalues are found from
            // the bottom up. t sums the shifts taken off the diagonal and is added back to each
            // result.
            int nn = n;
            int budget = 30 * n;
            double t = 0.0;

            while (nn >= 1)
            {
                int its = 0;
                int l = 1;

                do
                {
                    // Looks upwards for a sub-diagonal entry too small to alter the sum of its
                    // diagonal neighbours in double. The matrix splits there and rows l to nn are
                    // handled alone; if there is none, l ends at 1.
                    for (l = nn; l >= 2; --l)
                    {
                        double s = std::abs (a (l - 1, l - 1)) + std::abs (a (l, l));

                        // Zero neighbours are normal here, since a companion matrix starts with a
                        // zero diagonal except in its last row. The norm of the whole matrix then
                        // serves as the scale.
                        if (s == 0.0)
                            s = anorm;

                        if (std::abs (a (l, l - 1)) + s == s)
                        {
                            a (l, l - 1) = 0.0;
                            break;
                        }
                    }

                    double x = a (nn, nn);

                    if (l == nn)
                    {
                        wr[nn - 1] = x + t;
                        wi[nn - 1] = 0.0;
                        --nn;
                    }
                    else
                    {
                        double y = a (nn - 1, nn - 1);
                        double w = a (nn, nn - 1) * a (nn - 1, nn);

                        if (l == nn - 1)
                        {
                            // A block of two rows is a quadratic with the solutions x + p +- sqrt
                            // (q). Rows (0, -6) and (1, 5) give x = 5, w = -6, p = -2.5 and q =
                            // 0.25, so z becomes -3 and the eigenvalues are 5 - 3 = 2 and 5 - (-6)
                            // / (-3) = 3.
                            const double p = 0.5 * (y - x);
                            const double q = p * p + w;
                            double z = std::sqrt (std::abs (q));
                            x += t;

                            if (q >= 0.0)
                            {
                                // z is the larger of the two offsets from x. The other follows
                                // from their product -w, which avoids the digits lost in a
                                // difference.
                                z = p + signOf (z, p);
                                wr[nn - 2] = wr[nn - 1] = x + z;

                                if (z != 0.0)
                                    wr[nn - 1] = x - w / z;

                                wi[nn - 2] = wi[nn - 1] = 0.0;
                            }
                            else
                            {
                                wr[nn - 2] = wr[nn - 1] = x + p;
                                wi[nn - 2] = z;
                                wi[nn - 1] = -z;
                            }

                            nn -= 2;
                        }
                        else
                        {
                            // A diagonal entry that is not finite ends the search at once.
                            // Eigenvalues already stored from index nn upwards stay in place.
                            if (budget-- <= 0 || ! std::isfinite (x))
                            {
                                for (int i = 0; i < nn; ++i)
                                    wr[i] = wi[i] = std::numeric_limits<double>::quiet_NaN();

                                return false;
                            }

                            // The normal shifts can cycle without converging, and a shift made
                            // from the sub-diagonal sizes breaks the cycle. The block has at least
                            // three rows here, so a (nn - 1, nn - 2) exists.
                            if (its == 10 || its == 20)
                            {
                                t += x;

                                for (int i = 1; i <= nn; ++i)
                                    a (i, i) -= x;

                                const double s = std::abs (a (nn, nn - 1)) + std::abs (a (nn - 1, nn - 2));
                                y = x = 0.75 * s;
                                w = -0.4375 * s * s;
                            }

                            ++its;

                            double p = 0.0, q = 0.0, r = 0.0, z = 0.0;
                            int m = nn - 2;

                            // Searches upwards for the lowest row m at which the double-shift step
                            // can start, because the entries to its left are negligible. p, q and
                            // r are the start of the first column of the shifted matrix product,
                            // divided by their size s to keep the numbers in range.
                            for (; m >= l; --m)
                            {
                                z = a (m, m);
                                r = x - z;
                                double s = y - z;
                                p = (r * s - w) / a (m + 1, m) + a (m, m + 1);
                                q = a (m + 1, m + 1) - z - r - s;
                                r = a (m + 2, m + 1);
                                s = std::abs (p) + std::abs (q) + std::abs (r);
                                p /= s;
                                q /= s;
                                r /= s;

                                if (m == l)
                                    break;

                                const double u = std::abs (a (m, m - 1)) * (std::abs (q) + std::abs (r));
                                const double v = std::abs (p) * (std::abs (a (m - 1, m - 1)) + std::abs (z) + std::abs (a (m + 1, m + 1)));

                                if (u + v == v)
                                    break;
                            }

                            // Clears the places below the sub-diagonal, where multipliers from
                            // reduceToHessenberg may lie, because the sweep reads them.
                            for (int i = m + 2; i <= nn; ++i)
                            {
                                a (i, i - 2) = 0.0;

                                if (i != m + 2)
                                    a (i, i - 3) = 0.0;
                            }

                            // Each reflection restores column k - 1 and pushes the disturbance one
                            // row further down. It acts on rows k to k + 2, but on two rows only
                            // at the end, hence the tests for nn - 1.
                            for (int k = m; k <= nn - 1; ++k)
                            {
                                if (k != m)
                                {
                                    p = a (k, k - 1);
                                    q = a (k + 1, k - 1);
                                    r = k != nn - 1 ? a (k + 2, k - 1) : 0.0;
                                    x = std::abs (p) + std::abs (q) + std::abs (r);

                                    if (x != 0.0)
                                    {
                                        p /= x;
                                        q /= x;
                                        r /= x;
                                    }
                                }

                                const double s = signOf (std::sqrt (p * p + q * q + r * r), p);

                                if (s == 0.0)
                                    continue;

                                // On the first step only the sign of the entry to the left follows
                                // the reflection, if the block has one. Later p, q and r collapse
                                // into the single value -s, and x undoes the scaling above.
                                if (k == m)
                                {
                                    if (l != m)
                                        a (k, k - 1) = -a (k, k - 1);
                                }
                                else
                                {
                                    a (k, k - 1) = -s * x;
                                }

                                // The variables change roles here: (x, y, z) and (1, q, r) become
                                // the two factors of the reflection applied to rows and then
                                // columns. y and z need the old q and r, so those are divided
                                // last.
                                p += s;
                                x = p / s;
                                y = q / s;
                                z = r / s;
                                q /= p;
                                r /= p;

                                for (int j = k; j <= nn; ++j)
                                {
                                    p = a (k, j) + q * a (k + 1, j);

                                    if (k != nn - 1)
                                    {
                                        p += r * a (k + 2, j);
                                        a (k + 2, j) -= p * z;
                                    }

                                    a (k + 1, j) -= p * y;
                                    a (k, j) -= p * x;
                                }

                                // Below row k + 3 the three columns hold only zeros, so nothing
                                // there would change.
                                const int last = std::min (nn, k + 3);

                                for (int i = l; i <= last; ++i)
                                {
                                    p = x * a (i, k) + y * a (i, k + 1);

                                    if (k != nn - 1)
                                    {
                                        p += z * a (i, k + 2);
                                        a (i, k + 2) -= p * r;
                                    }

                                    a (i, k + 1) -= p * q;
                                    a (i, k) -= p;
                                }
                            }
                        }
                    }
                } while (nn >= 1 && l < nn - 1);
            }

            return true;
        }

        // Roots of x^2 + b x + q. With b = 2 and q = 5, disc is -16 and the roots are -1 + 2j and
        // -1 - 2j. A double root takes the real branch.
        void quadraticRoots (double b, double q, double* re, double* im) noexcept
        {
            const double disc = b * b - 4.0 * q;

            if (disc < 0.0)
            {
                re[0] = re[1] = -b / 2.0;
                im[0] = std::sqrt (-disc) / 2.0;
                im[1] = -im[0];
            }
            else
            {
                const double root = std::sqrt (disc);
                re[0] = (root - b) / 2.0;
                re[1] = (-b - root) / 2.0;
                im[0] = im[1] = 0.0;
            }
        }

        /** x^3 + a x^2 + b x + q by the trigonometric form (three real roots) or Cardano's. */
        void cubicClosedForm (double a, double b, double q, double* re, double* im) noexcept
        {
            const double Q = (a * a - 3.0 * b) / 9.0;
            const double R = (2.0 * a * a * a - 9.0 * a * b + 27.0 * q) / 54.0;
            const double D = R * R - Q * Q * Q;

            // A negative D implies a positive Q, so the root and the division are defined, and the
            // clamp absorbs a ratio rounded past 1. For x^3 + 6 x^2 + 11 x + 6, Q = 1/3 and R = 0
            // give the roots -3, -1 and -2, so the order is not sorted.
            if (D < 0.0)
            {
                const double sq = std::sqrt (Q);
                const double t = std::acos (std::clamp (R / (sq * sq * sq), -1.0, 1.0));
                re[0] = -2.0 * sq * std::cos (t / 3.0) - a / 3.0;
                re[1] = -2.0 * sq * std::cos ((t + 6.2831853) / 3.0) - a / 3.0;
                re[2] = -2.0 * sq * std::cos ((t - 6.2831853) / 3.0) - a / 3.0;
                im[0] = im[1] = im[2] = 0.0;
                return;
            }

            // Adding |R| and setting the sign afterwards avoids subtracting nearly equal numbers.
            double A = std::cbrt (std::sqrt (D) + std::abs (R));

            if (R > 0.0)
                A = -A;

            // A near 0 belongs to a triple root at -a / 3, where Q / A would be undefined. For x^3
            // - 1, A = 1 and B = 0 give 1 and -0.5 +- 0.866j.
            const double B = std::abs (A) <= 1.0e-9 ? 0.0 : Q / A;
            re[0] = A + B - a / 3.0;
            im[0] = 0.0;
            re[1] = re[2] = -(A + B) / 2.0 - a / 3.0;
            im[1] = (A - B) * 0.8660254;
            im[2] = -im[1];
        }

        void cubicRoots (double a, double b, double q, double* re, double* im) noexcept
        {
            // Newton from far left of the usual pole and zero positions; the absolute tolerance
            // suits prototypes normalised near 1 rad/s, others fall back to the closed form.
            double x = -30.0;

            for (int evaluation = 0; evaluation < 10; ++evaluation)
            {
                const double f = ((x + a) * x + b) * x + q;
                const double slope = (3.0 * x + 2.0 * a) * x + b;

                if (slope == 0.0)
                    break;

                const double next = x - f / slope;

                // The residual is tested at x, but the root kept is next, one step further.
                // Dividing it out leaves a quadratic: for roots -1, -2, -3 and next = -3, a = 6
                // and b = 11 give x^2 + 3 x + 2.
                if (std::abs (f) <= 0.01)
                {
                    re[0] = next;
                    im[0] = 0.0;
                    quadraticRoots (next + a, next * (next + a) + b, re + 1, im + 1);
                    return;
                }

                x = next;
            }

            cubicClosedForm (a, b, q, re, im);
        }
    } // namespace

    //==============================================================================
    Polynomial::Polynomial (std::initializer_list<float> risingPowers) noexcept
    {
        // The constant term comes first: { 6, 5, 1 } is s^2 + 5 s + 6. Values beyond capacity are
        // dropped.
        count = 0;

        for (auto v : risingPowers)
            if (count < capacity)
                c[count++] = v;

        if (count == 0)
            count = 1;

        trim();
    }

    void Polynomial::trim() noexcept
    {
        // At least one coefficient stays, so c[count - 1] is a valid element. Only exact zeros are
        // dropped: { 1, 2, 0 } becomes degree 1, while a tiny leading value still counts.
        count = std::clamp (count, 1, capacity);

        while (count > 1 && c[count - 1] == 0.0f)
            --count;
    }

    Polynomial Polynomial::multiply (const Polynomial& a, const Polynomial& b) noexcept
    {
        Polynomial result;

        // A product with more than capacity coefficients is not formed; the caller gets a
        // default-constructed polynomial.
        if (a.count + b.count - 1 > capacity)
            return result;

        result.count = a.count + b.count - 1;

        for (int i = 0; i < a.count; ++i)
            for (int j = 0; j < b.count; ++j)
                result.c[i + j] += a.c[i] * b.c[j];

        // Needed when one factor is the constant 0, or when the product of the leading
        // coefficients underflows to 0.
        result.trim();
        return result;
    }

    Polynomial Polynomial::sum (const Polynomial& a, const Polynomial& b) noexcept
    {
        Polynomial result (a);
        result.add (b);
        return result;
    }

    Polynomial Polynomial::difference (const Polynomial& a, const Polynomial& b) noexcept
    {
        Polynomial result (a);
        result.subtract (b);
        return result;
    }

    void Polynomial::add (const Polynomial& other) noexcept
    {
        const int n = std::max (count, other.count);

        // Places above count can hold old values, for instance after assign of a shorter
        // polynomial, so they are cleared before anything is added to them.
        for (int i = count; i < n; ++i)
            c[i] = 0.0f;

        for (int i = 0; i < other.count; ++i)
            c[i] += other.c[i];

        count = n;
        // Leading terms can cancel: (1 + 2 s) + (3 - 2 s) is the constant 4.
        trim();
    }

    void Polynomial::subtract (const Polynomial& other) noexcept
    {
        const int n = std::max (count, other.count);

        // Clears old values above count for the same reason as in add.
        for (int i = count; i < n; ++i)
            c[i] = 0.0f;

        for (int i = 0; i < other.count; ++i)
            c[i] -= other.c[i];

        count = n;
        trim();
    }

    void Polynomial::assign (const Polynomial& other) noexcept
    {
        // The clamp bounds the copy whatever other.count says. Places above the new count keep
        // their old values.
        count = std::clamp (other.count, 1, capacity);
        std::copy (other.c, other.c + count, c);
    }

    float Polynomial::makeMonic() noexcept
    {
        // The caller gets the factor that was divided out and must multiply it back to keep the
        // gain, as twoBiquads does. A lead of 0 leaves the polynomial unchanged.
        const float lead = c[count - 1];

        if (lead == 0.0f)
            return 0.0f;

        const float inverse = 1.0f / lead;

        for (int i = 0; i < count - 1; ++i)
            c[i] *= inverse;

        // Set directly, because lead times its rounded inverse need not be exactly 1.
        c[count - 1] = 1.0f;
        return lead;
    }

    std::complex<double> Polynomial::valueAt (std::complex<double> s) const noexcept
    {
        std::complex<double> v = 0.0;

        // Horner's scheme from the highest power down: for { 6, 5, 1 } at s = 2, v runs through 1,
        // 7 and 20.
        for (int i = count; --i >= 0;)
            v = v * s + (double) c[i];

        return v;
    }

    bool Polynomial::roots (double* re, double* im) const noexcept
    {
        if (count < 1 || count > capacity)
            return false;

        const int n = count - 1;

        // Both arrays need room for count - 1 entries. They start as NaN so that a failure cannot
        // be taken for roots.
        for (int i = 0; i < n; ++i)
            re[i] = im[i] = std::numeric_limits<double>::quiet_NaN();

        for (int i = 0; i < count; ++i)
            if (! std::isfinite (c[i]))
                return false;

        if (n == 0)
            return true;

        const double lead = c[n];

        if (lead == 0.0)
            return false; // not trimmed: the degree is not what count says

        switch (n)
        {
            case 1:
                re[0] = -(double) c[0] / lead;
                im[0] = 0.0;
                return true;

            case 2:
                quadraticRoots (c[1] / lead, c[0] / lead, re, im);
                return true;

            case 3:
                cubicRoots (c[2] / lead, c[1] / lead, c[0] / lead, re, im);
                return true;

            default:
                break;
        }

        // Companion matrix: ones on the sub-diagonal, the last column -c[i] / L.
        Matrix a;

        // The characteristic polynomial of this matrix is the polynomial divided by lead, so its
        // eigenvalues are the roots.
        for (int i = 2; i <= n; ++i)
            a (i, i - 1) = 1.0;

        for (int i = 1; i <= n; ++i)
            a (i, n) = -(double) c[i - 1] / lead;

        balance (a, n);
        reduceToHessenberg (a, n);
        return hessenbergEigenvalues (a, n, re, im);
    }
} // namespace tw::dsp
