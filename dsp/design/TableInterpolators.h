#pragma once

namespace tw::dsp
{
    /** The pair of table indices around an argument, with their axis values. */
    struct Bracket
    {
        int i = 0, j = 0;
        double xi = 0.0, xj = 0.0;
    };

    /** One-dimensional interpolators over tabulated points (x[i], y[i]) in double: linear, or
        cubic Hermite with Catmull-Rom tangents, combined with one of three interval searches
        (unit spacing of x, constant spacing, or arbitrary spacing searched by bisection).

        Ownership of the x and y arrays, given to the constructor as `mode`:
        - 0: keeps the given arrays and frees them (delete[]) when destroyed;
        - 1: borrows them (the caller keeps them alive and frees them);
        - 2: copies both, frees the given ones (delete[]) at once, frees the copies when destroyed;
        - 3: copies both; the caller keeps its own.
        Arrays given with mode 0 or 2 must come from new[]. Any other mode leaves the object
        without a table (getCount() is 0 and every value is 0).

        Construction allocates for modes 2 and 3 and for the Hermite coefficients: build off the
        audio thread. valueAt() allocates nothing and may run on any thread.
    */
    class BaseInterpolator
    {
    public:
        virtual ~BaseInterpolator();

        int getCount() const noexcept { return count; }
        const double* getX() const noexcept { return x; }
        const double* getY() const noexcept { return y; }

    protected:
        BaseInterpolator() noexcept = default;
        BaseInterpolator (double* x, double* y, int count, int mode);

        double* x = nullptr;
        double* y = nullptr;
        int count = 0;
        int mode = 1;

    private:
        BaseInterpolator (const BaseInterpolator&) = delete;
        BaseInterpolator& operator= (const BaseInterpolator&) = delete;
    };

    /** Interval search for x spaced by 1: i = floor (t - x[0]), j = i + 1 (may lie outside). */
    class BaseUnityStepInterpolator : public virtual BaseInterpolator
    {
    public:
        ~BaseUnityStepInterpolator() override = default;

    protected:
        int lowerIndex (double t) const noexcept;
        double fraction (double t, int i) const noexcept { return t - x[i]; }
    };

    /** Interval search for x spaced by a constant step. */
    class BaseConstantStepInterpolator : public virtual BaseInterpolator
    {
    public:
        ~BaseConstantStepInterpolator() override = default;

    protected:
        /** step 0 takes |x[1] - x[0]|. */
        explicit BaseConstantStepInterpolator (double step) noexcept;
        BaseConstantStepInterpolator() noexcept = default;

        int lowerIndex (double t) const noexcept;
        double fraction (double t, int i) const noexcept { return (t - x[i]) * inverseStep; }

        double step = 1.0, inverseStep = 1.0;
    };

    /** Interval search by bisection over arbitrarily spaced x (ascending); arguments outside the
        table give the outermost interval. */
    class BaseRandomStepInterpolator : public virtual BaseInterpolator
    {
    public:
        ~BaseRandomStepInterpolator() override = default;

    protected:
        int lowerIndex (double t) const noexcept;
        double fraction (double t, int i) const noexcept { return (t - x[i]) / (x[i + 1] - x[i]); }
    };

    class LinearBaseInterpolator : public virtual BaseInterpolator
    {
    public:
        ~LinearBaseInterpolator() override = default;

    protected:
        double between (int i, double u) const noexcept { return y[i] + (y[i + 1] - y[i]) * u; }
    };

    /** Catmull-Rom coefficients for the intervals 1 .. count - 3. */
    class HermiteBaseInterpolator : public virtual BaseInterpolator
    {
    public:
        ~HermiteBaseInterpolator() override;

    protected:
        HermiteBaseInterpolator();
        double cubic (int i, double u) const noexcept;

        double* c1 = nullptr;
        double* c2 = nullptr;
        double* c3 = nullptr;
    };

    //==============================================================================
    /** Linear over unit spacing; y[0] below the table, y[count - 1] above. */
    class LinearUnityStepInterpolator : public LinearBaseInterpolator, public BaseUnityStepInterpolator
    {
    public:
        LinearUnityStepInterpolator (double* x, double* y, int count, int mode);
        ~LinearUnityStepInterpolator() override = default;
        double valueAt (double t) const noexcept;
    };

    /** Linear over constant spacing; y[0] below the table, y[count - 1] above. */
    class LinearConstantStepInterpolator : public LinearBaseInterpolator, public BaseConstantStepInterpolator
    {
    public:
        LinearConstantStepInterpolator (double* x, double* y, int count, double step, int mode);
        ~LinearConstantStepInterpolator() override = default;
        double valueAt (double t) const noexcept;
    };

    /** Linear over arbitrary spacing; extrapolates linearly along the outermost intervals. */
    class LinearRandomStepInterpolator : public LinearBaseInterpolator, public BaseRandomStepInterpolator
    {
    public:
        LinearRandomStepInterpolator (double* x, double* y, int count, int mode);
        ~LinearRandomStepInterpolator() override = default;
        double valueAt (double t) const noexcept;

        /** valueAt with the interval already found by bracket() on this table's x (tables that
            share one axis search it once). */
        double valueIn (const Bracket& interval, double t) const noexcept;
    };

    /** Cubic over unit spacing; valid between x[1] and x[count - 2], y[1] or y[count - 2]
        outside. */
    class HermiteUnityStepInterpolator : public HermiteBaseInterpolator, public BaseUnityStepInterpolator
    {
    public:
        HermiteUnityStepInterpolator (double* x, double* y, int count, int mode);
        ~HermiteUnityStepInterpolator() override = default;
        double valueAt (double t) const noexcept;
    };

    class HermiteConstantStepInterpolator : public HermiteBaseInterpolator, public BaseConstantStepInterpolator
    {
    public:
        HermiteConstantStepInterpolator (double* x, double* y, int count, double step, int mode);
        ~HermiteConstantStepInterpolator() override = default;
        double valueAt (double t) const noexcept;
    };

    class HermiteRandomStepInterpolator : public HermiteBaseInterpolator, public BaseRandomStepInterpolator
    {
    public:
        HermiteRandomStepInterpolator (double* x, double* y, int count, int mode);
        ~HermiteRandomStepInterpolator() override = default;
        double valueAt (double t) const noexcept;
    };

    //==============================================================================
    /** The bracketing pair of t on an ascending axis by bisection, both indices clamped to
        0 .. count - 1 (outside the axis: the outermost pair). */
    Bracket bracket (const double* axis, int count, double t) noexcept;

    /** r0 + (r1 - r0) (t - xi) / (xj - xi); r0 when the pair is a single point. */
    double blend (const Bracket& pair, double r0, double r1, double t) noexcept;

    /** The four indices i - 1, i, j, j + 1 around t (clamped to 0 .. count - 1) and their axis
        values, with the interval found as by the unit (mode 0), constant (1, spacing from the
        first two points) or random (2) step search. */
    struct Bracket4
    {
        int index[4] {};
        double value[4] {};
    };
    Bracket4 bracket4 (const double* axis, int count, double t, int mode) noexcept;
} // namespace tw::dsp
