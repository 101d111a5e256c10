/*
 * Evaluates tabulated curves in two stages: an interval search turns the argument into a lower
 * index i and a fraction u, then a linear or cubic formula blends the ordinates around i. The
 * concrete classes join one search and one formula over a single shared virtual base that holds
 * the table. That base is constructed first, so the other bases can already read x, y and count in
 * their own constructors. The free functions at the end expose the search separately, for callers
 * that do their own blending.
 */
#include "dsp/design/TableInterpolators.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    namespace
    {
        double* copyOf (const double* values, int count)
        {
            auto* copy = new double[(size_t) count];
            std::copy (values, values + count, copy);
            return copy;
        }

        /** floor (d) as an index, kept within -1 .. limit so that huge or NaN arguments cannot
            overflow the conversion. */
        int floorIndex (double d, int limit) noexcept
        {
            // Written as a negation because comparisons with NaN are false: NaN ends up here and
            // yields limit.
            if (! (d < (double) limit))
                return limit;
            // Truncation would turn -0.3 into 0, so negatives are caught first; for what remains,
            // the cast equals floor.
            if (! (d >= 0.0))
                return -1;
            return (int) d;
        }

        // Returns 0 .. count - 2, or 0 for a single point. The end points are never compared,
        // which is why outside arguments fall into the outermost intervals. With axis 0, 1, 4, 9
        // and t = 5, mid = 1 and then mid = 2 both raise lo, giving 2; t = 4 also gives 2.
        int bisect (const double* axis, int count, double t) noexcept
        {
            int lo = 0, hi = count - 1;

            while (hi - lo > 1)
            {
                const int mid = (lo + hi) / 2;

                if (t < axis[mid])
                    hi = mid;
                else
                    lo = mid;
            }

            return lo;
        }
    } // namespace

    BaseInterpolator::BaseInterpolator (double* newX, double* newY, int newCount, int newMode)
        : mode (newMode)
    {
        if (newMode < 0 || newMode > 3 || newX == nullptr || newY == nullptr || newCount < 1)
        {
            mode = 1; // nothing held, nothing to free
            return;
        }

        count = newCount;

        // Modes 0 and 1 both adopt the pointers; they differ only in the destructor.
        if (newMode <= 1)
        {
            x = newX;
            y = newY;
            return;
        }

        x = copyOf (newX, newCount);
        y = copyOf (newY, newCount);

        // Must follow the copying, which reads these arrays.
        if (newMode == 2)
        {
            delete[] newX;
            delete[] newY;
        }
    }

    BaseInterpolator::~BaseInterpolator()
    {
        if (mode != 1)
        {
            delete[] x;
            delete[] y;
        }
    }

    int BaseUnityStepInterpolator::lowerIndex (double t) const noexcept
    {
        return floorIndex (t - x[0], count);
    }

    BaseConstantStepInterpolator::BaseConstantStepInterpolator (double newStep) noexcept
    {
        // Reading x here relies on the virtual base being constructed already.
        if (newStep == 0.0 && count >= 2)
            newStep = std::abs (x[1] - x[0]);

        // A single point or two coinciding ones can leave the step at 0; 1 keeps inverseStep
        // finite.
        step = newStep != 0.0 ? newStep : 1.0;
        inverseStep = 1.0 / step;
    }

    int BaseConstantStepInterpolator::lowerIndex (double t) const noexcept
    {
        return floorIndex ((t - x[0]) * inverseStep, count);
    }

    int BaseRandomStepInterpolator::lowerIndex (double t) const noexcept
    {
        return bisect (x, count, t);
    }

    HermiteBaseInterpolator::HermiteBaseInterpolator()
    {
        if (count < 1)
            return;

        c1 = new double[(size_t) count] {};
        c2 = new double[(size_t) count] {};
        c3 = new double[(size_t) count] {};

        // Each interval needs a neighbour on both sides, so the entries outside this range stay
        // zero and the valueAt() methods never evaluate them. For y = 0, 1, 4, 9 and i = 1: c1 =
        // 2, c3 = 0, c2 = 1, so u = 0.5 gives 1 + 1 + 0.25 = 2.25.
        for (int i = 1; i <= count - 3; ++i)
        {
            c1[i] = (y[i + 1] - y[i - 1]) * 0.5;
            c3[i] = (y[i] - y[i + 1]) * 1.5 + (y[i + 2] - y[i - 1]) * 0.5;
            c2[i] = y[i - 1] - y[i] + c1[i] - c3[i];
        }
    }

    HermiteBaseInterpolator::~HermiteBaseInterpolator()
    {
        delete[] c1;
        delete[] c2;
        delete[] c3;
    }

    double HermiteBaseInterpolator::cubic (int i, double u) const noexcept
    {
        return ((c3[i] * u + c2[i]) * u + c1[i]) * u + y[i];
    }

    //==============================================================================
    LinearUnityStepInterpolator::LinearUnityStepInterpolator (double* newX, double* newY, int n, int m)
        : BaseInterpolator (newX, newY, n, m)
    {
    }

    double LinearUnityStepInterpolator::valueAt (double t) const noexcept
    {
        if (count < 1)
            return 0.0;

        const int i = lowerIndex (t);

        if (i < 0)
            return y[0];
        // Also taken when t is exactly the last point, or the table has one point, as between()
        // would read y[i + 1] past the end.
        if (i + 1 > count - 1)
            return y[count - 1];
        return between (i, fraction (t, i));
    }

    LinearConstantStepInterpolator::LinearConstantStepInterpolator (double* newX, double* newY, int n, double s, int m)
        : BaseInterpolator (newX, newY, n, m), BaseConstantStepInterpolator (s)
    {
    }

    double LinearConstantStepInterpolator::valueAt (double t) const noexcept
    {
        if (count < 1)
            return 0.0;

        const int i = lowerIndex (t);

        if (i < 0)
            return y[0];
        if (i + 1 > count - 1)
            return y[count - 1];
        return between (i, fraction (t, i));
    }

    LinearRandomStepInterpolator::LinearRandomStepInterpolator (double* newX, double* newY, int n, int m)
        : BaseInterpolator (newX, newY, n, m)
    {
    }

    double LinearRandomStepInterpolator::valueAt (double t) const noexcept
    {
        // One point has no interval, and fraction() would read x[1].
        if (count < 2)
            return count == 1 ? y[0] : 0.0;

        // No end checks are needed, since bisect() keeps i + 1 inside the table. Outside it u
        // leaves 0 .. 1 and the line continues: x = 0, 1, 3 and y = 0, 2, 3 at t = 5 give i = 1, u
        // = 2 and the value 4.
        const int i = lowerIndex (t);
        return between (i, fraction (t, i));
    }

    // The indices are used unchecked, so the bracket must come from an axis of the same length.
    double LinearRandomStepInterpolator::valueIn (const Bracket& interval, double t) const noexcept
    {
        return count < 1 ? 0.0 : blend (interval, y[interval.i], y[interval.j], t);
    }

    HermiteUnityStepInterpolator::HermiteUnityStepInterpolator (double* newX, double* newY, int n, int m)
        : BaseInterpolator (newX, newY, n, m)
    {
    }

    double HermiteUnityStepInterpolator::valueAt (double t) const noexcept
    {
        // Too short for a cubic: two points give y[1], one gives y[0], none gives 0.
        if (count < 3)
            return count >= 1 ? y[count - 1 > 0 ? 1 : 0] : 0.0;

        const int i = lowerIndex (t);

        if (i < 1)
            return y[1];
        // Together with the test above, this leaves i in 1 .. count - 3, exactly the intervals
        // that have coefficients.
        if (i + 1 > count - 2)
            return y[count - 2];
        return cubic (i, fraction (t, i));
    }

    HermiteConstantStepInterpolator::HermiteConstantStepInterpolator (double* newX, double* newY, int n, double s, int m)
        : BaseInterpolator (newX, newY, n, m), BaseConstantStepInterpolator (s)
    {
    }

    double HermiteConstantStepInterpolator::valueAt (double t) const noexcept
    {
        if (count < 3)
            return count >= 1 ? y[count - 1 > 0 ? 1 : 0] : 0.0;

        const int i = lowerIndex (t);

        if (i < 1)
            return y[1];
        if (i + 1 > count - 2)
            return y[count - 2];
        return cubic (i, fraction (t, i));
    }

    HermiteRandomStepInterpolator::HermiteRandomStepInterpolator (double* newX, double* newY, int n, int m)
        : BaseInterpolator (newX, newY, n, m)
    {
    }

    double HermiteRandomStepInterpolator::valueAt (double t) const noexcept
    {
        if (count < 3)
            return count >= 1 ? y[count - 1 > 0 ? 1 : 0] : 0.0;

        const int i = lowerIndex (t);

        if (i < 1)
            return y[1];
        if (i + 1 > count - 2)
            return y[count - 2];
        return cubic (i, fraction (t, i));
    }

    //==============================================================================
    Bracket bracket (const double* axis, int count, double t) noexcept
    {
        if (count < 1)
            return {};

        const int lo = bisect (axis, count, t);
        // With one point hi equals lo, which blend() answers with r0.
        const int hi = std::min (lo + 1, count - 1);
        return { lo, hi, axis[lo], axis[hi] };
    }

    double blend (const Bracket& pair, double r0, double r1, double t) noexcept
    {
        // Avoids dividing by zero for a single point or repeated axis values.
        if (pair.xj == pair.xi)
            return r0;

        return r0 + (r1 - r0) * (t - pair.xi) / (pair.xj - pair.xi);
    }

    Bracket4 bracket4 (const double* axis, int count, double t, int mode) noexcept
    {
        Bracket4 result;

        if (count < 1)
            return result;

        int i = 0;

        if (mode == 2)
        {
            i = bisect (axis, count, t);
        }
        else
        {
            const double step = mode == 1 && count >= 2 ? std::abs (axis[1] - axis[0]) : 1.0;
            i = floorIndex ((t - axis[0]) / (step != 0.0 ? step : 1.0), count);
        }

        // Clamping repeats the end points. On the axis 0, 1, 2, 3, 4, t = 0.5 gives 0, 0, 1, 2.
        // Far above, the searches differ: t = 10 gives 4, 4, 4, 4 in modes 0 and 1, but 2, 3, 4, 4
        // by bisection.
        for (int k = 0; k < 4; ++k)
        {
            const int index = std::clamp (i - 1 + k, 0, count - 1);
            result.index[k] = index;
            result.value[k] = axis[index];
        }

        return result;
    }
} // namespace tw::dsp
