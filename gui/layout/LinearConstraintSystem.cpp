/*
 * Describes a layout as linear equations between named variables and solves them together.
 * Arithmetic on expressions builds sparse sums of coefficient × variable, and an equality is
 * stored as left - right, read as == 0. solve() writes the stored equations into a square matrix
 * and keeps the result in the system, where expressions look up their values through a plain
 * pointer. So the system must outlive the expressions that use it, and the order is create
 * variables, add equalities, solve, read. A new variable or a changed equation drops the solution
 * and calls for another solve().
 */
#include "gui/layout/LinearConstraintSystem.h"

#include <jama/jama_lu.h>
#include <tnt/tnt.h>

#include <cmath>

namespace qx
{

    namespace
    {
        constexpr float negligible = 1.0e-5f;

        juce::String numberText (float value) { return juce::String (value); }
    }

    //==============================================================================
    LayoutExpression::LayoutExpression (LinearConstraintSystem& owner, int variable)
        : system (&owner)
    {
        terms[variable] = 1.0f;
    }

    // With x solved as 4, 2x + 3 gives 11; before solve() the same expression gives just its
    // constant 3, with no sign that it is unsolved.
    float LayoutExpression::getValue() const
    {
        auto value = constant;

        if (system != nullptr)
            for (const auto& [variable, coefficient] : terms)
                value += coefficient * system->getSolutionValue (variable);

        return value;
    }

    float LayoutExpression::getCoefficient (int variable) const
    {
        const auto it = terms.find (variable);
        return it != terms.end() ? it->second : 0.0f;
    }

    // Shared body of += and -=. A pure constant adopts the other operand's system. Two different
    // systems are refused before anything changes, since the same index stands for a different
    // variable in each.
    void LayoutExpression::combine (const LayoutExpression& other, float sign)
    {
        if (system != nullptr && other.system != nullptr && system != other.system)
            return;

        if (system == nullptr)
            system = other.system;

        // A missing term is created at 0 by operator[], so this covers new and shared variables
        // alike.
        for (const auto& [variable, coefficient] : other.terms)
            terms[variable] += sign * coefficient;

        constant += sign * other.constant;
        normalise();
    }

    LayoutExpression& LayoutExpression::operator+= (const LayoutExpression& other)
    {
        combine (other, 1.0f);
        return *this;
    }

    LayoutExpression& LayoutExpression::operator-= (const LayoutExpression& other)
    {
        if (&other == this)
        {
            // Works from a copy so that combine() does not read the terms it is changing.
            const LayoutExpression copy (other);
            combine (copy, -1.0f);
        }
        else
        {
            combine (other, -1.0f);
        }

        return *this;
    }

    LayoutExpression& LayoutExpression::operator*= (float factor)
    {
        for (auto& term : terms)
            term.second *= factor;

        constant *= factor;
        normalise();
        return *this;
    }

    LayoutExpression& LayoutExpression::operator/= (float factor)
    {
        // A zero factor would fill the system with infinities and NaNs that no later solve recovers from.
        jassert (factor != 0.0f);

        if (factor == 0.0f)
            return *this;

        for (auto& term : terms)
            term.second /= factor;

        constant /= factor;
        normalise();
        return *this;
    }

    // Clears what rounding leaves behind, so that cancelled terms really disappear.
    // hasSingleTerm(), isConstant() and the elimination in checkDetermined() rely on this: x + y -
    // y has to end as the single term x.
    void LayoutExpression::normalise()
    {
        if (std::abs (constant) <= negligible)
            constant = 0.0f;

        for (auto it = terms.begin(); it != terms.end();)
        {
            // erase() hands back the next iterator; the erased one must not be advanced.
            if (std::abs (it->second) <= negligible)
                it = terms.erase (it);
            else
                ++it;
        }

        // Without variables the expression is a plain constant again and can be combined with any
        // system.
        if (terms.empty())
            system = nullptr;
    }

    bool LayoutExpression::operator== (const LayoutExpression& other) const
    {
        if (&other == this)
            return true;

        return system == other.system && constant == other.constant && terms == other.terms;
    }

    void LayoutExpression::constrainEqualTo (const LayoutExpression& other) const
    {
        if (system != nullptr)
            system->addEquality (*this, other);
        else if (other.system != nullptr)
            other.system->addEquality (*this, other);
    }

    juce::String LayoutExpression::toString() const
    {
        juce::String text;
        bool first = true;

        for (const auto& [variable, coefficient] : terms)
        {
            if (coefficient < 0.0f)
                text << "- ";
            else if (! first)
                text << "+ ";

            // The sign is already written, so only the magnitude follows, and a magnitude of 1 is
            // left out: -1 × b reads "- b".
            const auto magnitude = std::abs (coefficient);

            if (magnitude != 1.0f)
                text << numberText (magnitude);

            text << (system != nullptr && juce::isPositiveAndBelow (variable, system->getNumVariables())
                         ? system->getVariableName (variable)
                         : juce::String ("v") + juce::String (variable))
                 << " ";
            first = false;
        }

        // first is still true when there are no terms, so a zero expression prints its 0 instead
        // of nothing.
        if (constant != 0.0f || first)
        {
            if (constant < 0.0f)
                text << "- ";
            else if (! first)
                text << "+ ";

            text << numberText (std::abs (constant)) << " ";
        }

        if (system != nullptr)
            text << "(in " << system->getName() << ")";

        return text;
    }

    //==============================================================================
    LinearConstraintSystem::LinearConstraintSystem (const juce::String& systemName) : name (systemName) {}

    LayoutExpression LinearConstraintSystem::createVariable (const juce::String& variableName)
    {
        variableNames.add (variableName);
        // isSolved() compares the number of values with the number of variables, so emptying the
        // list marks the system as unsolved.
        solution.clearQuick();
        return LayoutExpression (*this, variableNames.size() - 1);
    }

    void LinearConstraintSystem::addEquality (const LayoutExpression& left, const LayoutExpression& right)
    {
        auto equation = std::make_unique<LayoutExpression> (left - right);

        // Only an equation with one variable, such as x == 10, is registered for
        // replaceEquality(), and a later one for the same variable takes over the entry. The index
        // is read before add(), while size() is still the position the equation will get.
        if (equation->hasSingleTerm())
            definingEquations[equation->getFirstVariable()] = equations.size();

        solution.clearQuick();
        equations.add (equation.release());
    }

    // Changes a variable's equation without adding a row: if x == 10 is stored as equation 3, a
    // call with x and 25 overwrites equation 3 with x - 25.
    void LinearConstraintSystem::replaceEquality (const LayoutExpression& left, const LayoutExpression& right)
    {
        const auto equation = left - right;
        const auto it = definingEquations.find (equation.getFirstVariable());
        const auto index = it != definingEquations.end() ? it->second : 0;

        if (! juce::isPositiveAndBelow (index, equations.size()))
        {
            addEquality (left, right);
            return;
        }

        // Setting the same equation again keeps the solution, so it costs no new solve.
        if (*equations.getUnchecked (index) == equation)
            return;

        *equations.getUnchecked (index) = equation;
        solution.clearQuick();
    }

    // Row i of the matrix is equation i and column j is variable j: x + y == 10 and x == 4 give
    // the rows 1 1 and 1 0 with right sides 10 and 4, hence x = 4 and y = 6. There are as many
    // columns as equations, so one equation too many, even a consistent duplicate, leaves a column
    // of zeros and fails as singular.
    bool LinearConstraintSystem::solve()
    {
        if (isSolved())
            return true;

        solution.clearQuick();
        const auto n = equations.size();

        if (n == 0)
            return variableNames.isEmpty();

        std::vector<float> a ((size_t) (n * n), 0.0f), b ((size_t) n, 0.0f);

        for (int i = 0; i < n; ++i)
        {
            const auto& equation = *equations.getUnchecked (i);

            for (const auto& [variable, coefficient] : equation.getTerms())
                if (juce::isPositiveAndBelow (variable, n))
                    a[(size_t) (i * n + variable)] = coefficient;

            // The equation reads sum + constant == 0, so the constant changes sign on its way to
            // the right: x - 4 gives 4.
            b[(size_t) i] = -equation.getConstant();
        }

        if (! solveLinearSystem (a, b, n))
            return false;

        for (auto value : b)
            solution.add (value);

        return isSolved();
    }

    // The solution replaces b, while a is only read. On false, b may already hold part of the
    // result and must be discarded.
    bool solveLinearSystem (std::vector<float>& a, std::vector<float>& b, int n)
    {
        jassert ((int) a.size() == n * n && (int) b.size() == n);

        // JAMA's LU decomposition with partial pivoting (the upper row wins a tie), on
        // single-precision arrays.
        TNT::Array2D<float> matrix (n, n);
        TNT::Array1D<float> rightSide (n);

        for (int row = 0; row < n; ++row)
        {
            for (int column = 0; column < n; ++column)
                matrix[row][column] = a[(size_t) (row * n + column)];

            rightSide[row] = b[(size_t) row];
        }

        JAMA::LU<float> lu (matrix); // its queries are not const

        // Tests for an exact zero on the diagonal of U. A nearly singular matrix passes, which is
        // why the values are also checked with isfinite() below.
        if (! lu.isNonsingular())
            return false;

        const auto x = lu.solve (rightSide);

        if (x.dim() != n)
            return false;

        for (int row = 0; row < n; ++row)
        {
            if (! std::isfinite (x[row]))
                return false;

            b[(size_t) row] = x[row];
        }

        return true;
    }

    // Eliminates on the expressions themselves and needs no solution. x + y - 10 becomes the pivot
    // for x; x - y - 2 minus that pivot leaves -2y + 8, the pivot for y, so both are determined.
    // Leftovers up to 1e-5 count as zero here, while solve() rejects only an exact zero, so the
    // two can disagree on nearly dependent equations.
    bool LinearConstraintSystem::checkDetermined() const
    {
        std::map<int, LayoutExpression> pivots;

        for (auto* equation : equations)
        {
            auto copy = *equation;

            for (;;)
            {
                // No variable is left: the equation repeats earlier ones, or contradicts them if
                // its constant is not 0. Both count as not determined.
                if (copy.isConstant())
                    return false;

                const auto variable = copy.getFirstVariable();

                if (variable < 0)
                    return false;

                const auto it = pivots.find (variable);

                if (it == pivots.end())
                {
                    pivots.emplace (variable, copy);
                    break;
                }

                // Scaling the pivot to the same leading coefficient cancels this variable, so the
                // next round starts at a higher index; that is what ends the loop.
                copy -= it->second * (copy.getCoefficient (variable) / it->second.getCoefficient (variable));
            }
        }

        for (int i = 0; i < variableNames.size(); ++i)
            if (pivots.find (i) == pivots.end())
                return false;

        return true;
    }

    juce::String LinearConstraintSystem::toString() const
    {
        juce::String text ("Linear system: " + name + "\n");

        for (auto* equation : equations)
            text << equation->toString() << " == 0\n";

        if (isSolved())
        {
            text << "\nSolution:\n";

            for (int i = 0; i < variableNames.size(); ++i)
                text << variableNames[i] << " == " << juce::String (solution[i]) << "\n";
        }

        return text;
    }

    //==============================================================================
    LayoutPoint LayoutPoint::createNamed (LinearConstraintSystem& system, const juce::String& name)
    {
        auto x = system.createVariable (name + ".x");
        auto y = system.createVariable (name + ".y");
        return { x, y };
    }

    LayoutRectangle LayoutRectangle::createNamed (LinearConstraintSystem& system, const juce::String& name)
    {
        // Separate statements fix the order of creation, and with it the variable indexes; C++
        // leaves the order open for calls nested as function arguments.
        auto l = system.createVariable (name + ".left");
        auto r = system.createVariable (name + ".right");
        auto t = system.createVariable (name + ".top");
        auto b = system.createVariable (name + ".bottom");
        return fromEdges (l, r, t, b);
    }

    LayoutRectangle LayoutRectangle::fromEdges (const LayoutExpression& l, const LayoutExpression& r,
                                                const LayoutExpression& t, const LayoutExpression& b)
    {
        // Mind the order left, right, top, bottom: all four have one type, so swapped arguments
        // would still compile.
        LayoutRectangle rectangle;
        rectangle.left = l;
        rectangle.right = r;
        rectangle.top = t;
        rectangle.bottom = b;
        return rectangle;
    }

    LayoutRectangle LayoutRectangle::withLeftAndRightOf (const LayoutRectangle& other) const
    {
        return fromEdges (other.left, other.right, top, bottom);
    }

    void LayoutRectangle::constrainEqualTo (const LayoutRectangle& other) const
    {
        // Each call adds one equation, or none where both sides are constants.
        top.constrainEqualTo (other.top);
        bottom.constrainEqualTo (other.bottom);
        left.constrainEqualTo (other.left);
        right.constrainEqualTo (other.right);
    }

    juce::Rectangle<int> LayoutRectangle::evaluate() const
    {
        // Needs solve() first. The edges are cut to int before subtracting, so rectangles that
        // share an edge meet without a gap: 10.6 and 20.4 give 10 and 20, a width of 10, where
        // cutting the difference 9.8 would give 9.
        const auto l = (int) left.getValue(), r = (int) right.getValue();
        const auto t = (int) top.getValue(), b = (int) bottom.getValue();
        return { l, t, r - l, b - t };
    }

    //==============================================================================
    int snapToTarget (int value, int target, int tolerance) noexcept
    {
        // The tolerance itself is outside: with target 100 and tolerance 3, 102 becomes 100 but
        // 103 stays.
        return std::abs (value - target) < tolerance ? target : value;
    }

    float snapToTarget (float value, float target, float tolerance) noexcept
    {
        return std::abs (value - target) < tolerance ? target : value;
    }

    juce::Justification getColumnJustification (const juce::StringArray& texts, juce::Justification base)
    {
        // Looks at the first character only, and one empty or non-numeric text decides for the
        // whole column: "12" and "-3.5" go right, "12" and "n/a" go left. The flag is added to
        // those of base, which all stay set.
        for (const auto& text : texts)
            if (text.isEmpty() || ! juce::String ("+-0123456789.").containsChar (text[0]))
                return juce::Justification (base.getFlags() | juce::Justification::left);

        return juce::Justification (base.getFlags() | juce::Justification::right);
    }

} // namespace qx
