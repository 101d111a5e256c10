/*
 * Holds the fitted correction tables and interpolates in them. Tables are nested: a 4D table is a
 * list of 3D tables, a 3D table a list of 2D tables and a 2D table a list of interpolated rows,
 * and a lookup blends two neighbours at each level. One file-scope object builds all sets into a
 * shared EqMatchTables when the module loads and frees them when it unloads. The tables keep
 * pointers to the static axes and data instead of copies, so these have to outlive them.
 */
#include "dsp/design/EqMatchTables.h"

#include <cstddef>

namespace tw::dsp
{
    namespace
    {
        template <int N>
        struct Axis
        {
            // Multiplying by the index instead of adding step repeatedly keeps rounding errors
            // from building up. Being constexpr, the axes have their values before the tables are
            // built at load time.
            constexpr Axis (double start, double step) noexcept
            {
                for (int i = 0; i < N; ++i)
                    v[i] = start + step * i;
            }

            static constexpr int size = N;
            double v[N] {};
        };

        // Frequency coordinate 0 (Nyquist / 500) to 1 (twice Nyquist), level in dB, dampings as
        // log10 (10 damping) / 2.
        constexpr Axis<26> frequency26 (0.0, 0.04);
        // The two-dimensional low-pass and high-pass sets use this axis with half the step of
        // frequency26.
        constexpr Axis<51> frequency51 (0.0, 0.02);
        // Ends at -24 + 24 * 2 = +24 dB, the same limits to which the matching code clamps its
        // level.
        constexpr Axis<25> level25 (-24.0, 2.0);
        // Ends at 1.2, which is a damping of 10^2.4 / 10, about 25.
        constexpr Axis<13> damping13 (0.0, 0.1);
        constexpr Axis<11> damping11 (0.0, 0.1);
        // Ends at 1.5, a damping of 100.
        constexpr Axis<31> damping31 (0.0, 0.05);
        constexpr Axis<25> damping25 (0.0, 0.05);

        // Must stay above lifetime: objects in one file are constructed in order and destroyed in
        // reverse, so this one exists while the sets are built and while they are freed.
        EqMatchTables tables;

        // Works for any table dimension, as the three slots of a set hold the same type.
        template <typename Table>
        void freeAll (Table* (&set)[3]) noexcept
        {
            for (auto*& t : set)
            {
                // A slot that was not filled is null, and deleting null does nothing.
                delete t;
                // Lets a set be freed twice without harm, and shows readers that test for null
                // that the table is gone.
                t = nullptr;
            }
        }

        // The counts come from the axis types, so an axis cannot be passed with the wrong length.
        template <typename A, typename B>
        CorrectionTable2D* make2D (const A& a, const B& b, const double* data)
        {
            return new CorrectionTable2D (a.v, A::size, b.v, B::size, data);
        }

        template <typename A, typename B, typename C>
        CorrectionTable3D* make3D (const A& a, const B& b, const C& c, const double* data)
        {
            return new CorrectionTable3D (a.v, A::size, b.v, B::size, c.v, C::size, data);
        }

        /** Builds the tables when the module loads and frees them when it unloads. */
        struct Lifetime
        {
            Lifetime()
            {
                // The general set is built last here and freed first below. A non-null general[0],
                // which the matching code tests, therefore implies that the six other sets are
                // present.
                buildEqMatchTables7();
                buildEqMatchTables6();
                buildEqMatchTables5();
                buildEqMatchTables4();
                buildEqMatchTables3();
                buildEqMatchTables2();
                buildEqMatchTables1();
            }

            ~Lifetime()
            {
                freeEqMatchTables1();
                freeEqMatchTables2();
                freeEqMatchTables3();
                freeEqMatchTables4();
                freeEqMatchTables5();
                freeEqMatchTables6();
                freeEqMatchTables7();
            }
        };

        const Lifetime lifetime;
    } // namespace

    //==============================================================================
    CorrectionTable2D::CorrectionTable2D (const double* axisP, int p, const double* axisQ, int q, const double* data)
        : axis (axisP), count (p), rowAxis (axisQ), rowCount (q), rows (new LinearRandomStepInterpolator*[(std::size_t) p])
    {
        // The rows borrow the static arrays (mode 1) and never write them.
        for (int i = 0; i < p; ++i)
            rows[i] = new LinearRandomStepInterpolator (const_cast<double*> (axisQ), const_cast<double*> (data + i * q), q, 1);
    }

    // The row objects and the pointer array belong to the table; the axes and data do not.
    CorrectionTable2D::~CorrectionTable2D()
    {
        for (int i = 0; i < count; ++i)
            delete rows[i];
        delete[] rows;
    }

    double CorrectionTable2D::lookup (double x1, double x2) const noexcept
    {
        return lookupAt (bracket (axis, count, x1), x1, bracket (rowAxis, rowCount, x2), x2);
    }

    double CorrectionTable2D::lookupAt (const Bracket& b1, double x1, const Bracket& b2, double x2) const noexcept
    {
        // All rows share one axis, so a single bracket b2 serves both neighbours; blend then
        // weighs the two results by where x1 lies between them.
        return blend (b1, rows[b1.i]->valueIn (b2, x2), rows[b1.j]->valueIn (b2, x2), x1);
    }

    CorrectionTable3D::CorrectionTable3D (const double* axisP, int p, const double* axisQ, int q, const double* axisR, int r,
                                          const double* data)
        : axis (axisP), count (p), tables (new CorrectionTable2D*[(std::size_t) p])
    {
        // The last axis runs fastest in the data. With 25 levels and 11 dampings, sub-table i
        // starts at value i * 275.
        for (int i = 0; i < p; ++i)
            tables[i] = new CorrectionTable2D (axisQ, q, axisR, r, data + i * q * r);
    }

    CorrectionTable3D::~CorrectionTable3D()
    {
        for (int i = 0; i < count; ++i)
            delete tables[i];
        delete[] tables;
    }

    double CorrectionTable3D::lookup (double x1, double x2, double x3) const noexcept
    {
        // The first sub-table supplies the inner axes for all of them, so a table needs at least
        // one entry on its outer axis.
        const auto& inner = *tables[0];
        return lookupAt (bracket (axis, count, x1), x1, bracket (inner.getAxis(), inner.getCount(), x2), x2,
                         bracket (inner.getRowAxis(), inner.getRowCount(), x3), x3);
    }

    double CorrectionTable3D::lookupAt (const Bracket& b1, double x1, const Bracket& b2, double x2, const Bracket& b3, double x3) const noexcept
    {
        // The brackets b2 and b3 are reused in both sub-tables, which saves searching the inner
        // axes again.
        return blend (b1, tables[b1.i]->lookupAt (b2, x2, b3, x3), tables[b1.j]->lookupAt (b2, x2, b3, x3), x1);
    }

    CorrectionTable4D::CorrectionTable4D (const double* axisP, int p, const double* axisQ, int q, const double* axisR, int r,
                                          const double* axisS, int s, const double* data)
        : axis (axisP), count (p), tables (new CorrectionTable3D*[(std::size_t) p])
    {
        // In the general set a sub-table spans 25 * 13 * 13 = 4225 values.
        for (int i = 0; i < p; ++i)
            tables[i] = new CorrectionTable3D (axisQ, q, axisR, r, axisS, s, data + i * q * r * s);
    }

    CorrectionTable4D::~CorrectionTable4D()
    {
        for (int i = 0; i < count; ++i)
            delete tables[i];
        delete[] tables;
    }

    // Coordinates must come in the order of the axes given to the constructor; for the general set
    // that is frequency, level, zero damping, pole damping.
    double CorrectionTable4D::lookup (double x1, double x2, double x3, double x4) const noexcept
    {
        // All sub-tables share their axes: each coordinate is searched once.
        const auto& t3 = *tables[0];
        const auto& t2 = t3.getTable (0);
        const auto b1 = bracket (axis, count, x1);
        const auto b2 = bracket (t3.getAxis(), t3.getCount(), x2);
        const auto b3 = bracket (t2.getAxis(), t2.getCount(), x3);
        const auto b4 = bracket (t2.getRowAxis(), t2.getRowCount(), x4);
        // Two 3D tables with two 2D tables and two rows apiece make eight row reads per lookup. On
        // the 26-point frequency axis x1 = 0.5 lies between points 12 (0.48) and 13 (0.52), so
        // those two tables are blended.
        return blend (b1, tables[b1.i]->lookupAt (b2, x2, b3, x3, b4, x4), tables[b1.j]->lookupAt (b2, x2, b3, x3, b4, x4), x1);
    }

    //==============================================================================
    const EqMatchTables& eqMatchTables() noexcept { return tables; }

    // A build overwrites its slots without freeing them, so the set must be empty beforehand.
    void buildEqMatchTables1()
    {
        using namespace eqmatch;
        // This order has to agree with the values of Quantity, because the matching code picks a
        // table by Quantity while the loop fills it by position. The same holds for the other data
        // lists below.
        const double* data[3] { set1_poleFrequency, set1_zeroDamping, set1_poleDamping };

        for (int q = 0; q < 3; ++q)
            tables.general[q] = new CorrectionTable4D (frequency26.v, 26, level25.v, 25, damping13.v, 13, damping13.v, 13, data[q]);
    }

    void buildEqMatchTables2()
    {
        using namespace eqmatch;
        const double* data[3] { set2_poleFrequency, set2_zeroDamping, set2_poleDamping };

        // Three axes, as these sets have no zero damping coordinate: 26 * 25 * 11 = 7150 values
        // per quantity.
        for (int q = 0; q < 3; ++q)
            tables.noConstantNumerator[q] = make3D (frequency26, level25, damping11, data[q]);
    }

    void buildEqMatchTables3()
    {
        using namespace eqmatch;
        const double* data[3] { set3_poleFrequency, set3_zeroDamping, set3_poleDamping };

        for (int q = 0; q < 3; ++q)
            tables.linearNumerator[q] = make3D (frequency26, level25, damping11, data[q]);
    }

    void buildEqMatchTables4()
    {
        using namespace eqmatch;
        const double* data[3] { set4_poleFrequency, set4_zeroDamping, set4_poleDamping };

        // No level axis either: 51 * 31 = 1581 values per quantity, looked up by frequency and
        // pole damping.
        for (int q = 0; q < 3; ++q)
            tables.lowPass[q] = make2D (frequency51, damping31, data[q]);
    }

    void buildEqMatchTables5()
    {
        using namespace eqmatch;
        // A high-pass has no zero damping table, so that slot stays empty and must not be looked
        // up. Indexing by name keeps the two others in their right places.
        tables.highPass[EqMatchTables::poleFrequency] = make2D (frequency51, damping25, set5_poleFrequency);
        tables.highPass[EqMatchTables::poleDamping] = make2D (frequency51, damping25, set5_poleDamping);
    }

    void buildEqMatchTables6()
    {
        using namespace eqmatch;
        const double* data[3] { set6_poleFrequency, set6_zeroDamping, set6_poleDamping };

        // The same axes as the two numerator sets, so the matching code can treat the three alike.
        // The level coordinate of a notch is scaled differently, though.
        for (int q = 0; q < 3; ++q)
            tables.notch[q] = make3D (frequency26, level25, damping11, data[q]);
    }

    void buildEqMatchTables7()
    {
        using namespace eqmatch;
        const double* data[3] { set7_poleFrequency, set7_zeroDamping, set7_poleDamping };

        // The smallest set, 26 * 11 = 286 values per quantity, with damping reaching up to 10.
        for (int q = 0; q < 3; ++q)
            tables.bandPass[q] = make2D (frequency26, damping11, data[q]);
    }

    // The free functions null their slots, so after this one the second-order matching returns
    // early and leaves prototypes as they are.
    void freeEqMatchTables1() noexcept { freeAll (tables.general); }
    void freeEqMatchTables2() noexcept { freeAll (tables.noConstantNumerator); }
    void freeEqMatchTables3() noexcept { freeAll (tables.linearNumerator); }
    void freeEqMatchTables4() noexcept { freeAll (tables.lowPass); }
    void freeEqMatchTables5() noexcept { freeAll (tables.highPass); }
    void freeEqMatchTables6() noexcept { freeAll (tables.notch); }
    void freeEqMatchTables7() noexcept { freeAll (tables.bandPass); }
} // namespace tw::dsp
