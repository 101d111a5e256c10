#pragma once

#include "dsp/design/TableInterpolators.h"

namespace tw::dsp
{
    /** A table of P rows over a first axis, each row a linear random-step interpolator over a
        second axis of Q values (borrowing its arrays; row i holds data + i Q). Outside an axis
        the outermost pair extrapolates linearly. lookup() allocates nothing. */
    class CorrectionTable2D
    {
    public:
        CorrectionTable2D (const double* axisP, int p, const double* axisQ, int q, const double* data);
        ~CorrectionTable2D();

        double lookup (double x1, double x2) const noexcept;

        /** The look-up with the brackets of both coordinates already found: every row shares
            the second axis, so it is searched once. */
        double lookupAt (const Bracket& b1, double x1, const Bracket& b2, double x2) const noexcept;

        const double* getAxis() const noexcept { return axis; }
        int getCount() const noexcept { return count; }
        const double* getRowAxis() const noexcept { return rowAxis; }
        int getRowCount() const noexcept { return rowCount; }

    private:
        const double* axis;
        int count;
        const double* rowAxis;
        int rowCount;
        LinearRandomStepInterpolator** rows;

        CorrectionTable2D (const CorrectionTable2D&) = delete;
        CorrectionTable2D& operator= (const CorrectionTable2D&) = delete;
    };

    /** P tables of Q x R over a first axis; the i-th on data + i Q R. */
    class CorrectionTable3D
    {
    public:
        CorrectionTable3D (const double* axisP, int p, const double* axisQ, int q, const double* axisR, int r,
                           const double* data);
        ~CorrectionTable3D();

        double lookup (double x1, double x2, double x3) const noexcept;
        double lookupAt (const Bracket& b1, double x1, const Bracket& b2, double x2, const Bracket& b3, double x3) const noexcept;

        const double* getAxis() const noexcept { return axis; }
        int getCount() const noexcept { return count; }
        const CorrectionTable2D& getTable (int i) const noexcept { return *tables[i]; }

    private:
        const double* axis;
        int count;
        CorrectionTable2D** tables;

        CorrectionTable3D (const CorrectionTable3D&) = delete;
        CorrectionTable3D& operator= (const CorrectionTable3D&) = delete;
    };

    /** P tables of Q x R x S over a first axis; the i-th on data + i Q R S. */
    class CorrectionTable4D
    {
    public:
        CorrectionTable4D (const double* axisP, int p, const double* axisQ, int q, const double* axisR, int r,
                           const double* axisS, int s, const double* data);
        ~CorrectionTable4D();

        double lookup (double x1, double x2, double x3, double x4) const noexcept;

    private:
        const double* axis;
        int count;
        CorrectionTable3D** tables;

        CorrectionTable4D (const CorrectionTable4D&) = delete;
        CorrectionTable4D& operator= (const CorrectionTable4D&) = delete;
    };

    /** The seven table sets of the band matching, one table per corrected quantity. Built when
        the module loads (in the order 7 to 1), freed when it unloads, read-only in between. */
    struct EqMatchTables
    {
        enum Quantity
        {
            poleFrequency = 0,
            zeroDamping = 1,
            poleDamping = 2
        };

        CorrectionTable4D* general[3] {};             // set 1: F, G40, D(zero damping), D(pole damping)
        CorrectionTable3D* noConstantNumerator[3] {}; // set 2: F, G20, D(pole damping)
        CorrectionTable3D* linearNumerator[3] {};     // set 3: F, G20, D(pole damping)
        CorrectionTable2D* lowPass[3] {};             // set 4: F, D(pole damping)
        CorrectionTable2D* highPass[3] {};            // set 5: F, D(pole damping); no zero damping
        CorrectionTable3D* notch[3] {};               // set 6: F, G40, D(pole damping)
        CorrectionTable2D* bandPass[3] {};            // set 7: F, D(pole damping)
    };

    /** The tables; every pointer is null before the module's static initialisation and after
        its clean-up. */
    const EqMatchTables& eqMatchTables() noexcept;

    void buildEqMatchTables1();
    void buildEqMatchTables2();
    void buildEqMatchTables3();
    void buildEqMatchTables4();
    void buildEqMatchTables5();
    void buildEqMatchTables6();
    void buildEqMatchTables7();
    void freeEqMatchTables1() noexcept;
    void freeEqMatchTables2() noexcept;
    void freeEqMatchTables3() noexcept;
    void freeEqMatchTables4() noexcept;
    void freeEqMatchTables5() noexcept;
    void freeEqMatchTables6() noexcept;
    void freeEqMatchTables7() noexcept;

    /** The fitted data (tools/eqmatch/fit_eq_match_tables.py), row-major over each set's axes. */
    namespace eqmatch
    {
        extern const double set1_poleFrequency[109850], set1_zeroDamping[109850], set1_poleDamping[109850];
        extern const double set2_poleFrequency[7150], set2_zeroDamping[7150], set2_poleDamping[7150];
        extern const double set3_poleFrequency[7150], set3_zeroDamping[7150], set3_poleDamping[7150];
        extern const double set4_poleFrequency[1581], set4_zeroDamping[1581], set4_poleDamping[1581];
        extern const double set5_poleFrequency[1275], set5_poleDamping[1275];
        extern const double set6_poleFrequency[7150], set6_zeroDamping[7150], set6_poleDamping[7150];
        extern const double set7_poleFrequency[286], set7_zeroDamping[286], set7_poleDamping[286];
    } // namespace eqmatch
} // namespace tw::dsp
