#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace qx
{

    class LinearConstraintSystem;

    /** A linear expression: constant + sum of coefficient × variable, the variables belonging to one
    LinearConstraintSystem (none for a pure constant). After every arithmetic operation constants
    and coefficients of magnitude 1e-5 or less become 0 (terms are dropped), and an expression left
    without terms forgets its system. Message thread; allocates. */
    class LayoutExpression
    {
    public:
        LayoutExpression (float value = 0.0f) noexcept : constant (value) {} // NOLINT: implicit on purpose
        LayoutExpression (LinearConstraintSystem& system, int variable);

        LayoutExpression (const LayoutExpression&) = default;
        LayoutExpression& operator= (const LayoutExpression&) = default;

        /** constant + Σ coefficient × solved value; variables without a solved value count 0.
        Does not solve: call LinearConstraintSystem::solve() first. */
        float getValue() const;

        float getCoefficient (int variable) const;
        float getConstant() const noexcept { return constant; }
        bool isConstant() const noexcept { return terms.empty(); }
        bool hasSingleTerm() const noexcept { return terms.size() == 1; }
        /** The lowest variable index, or -1 without terms. */
        int getFirstVariable() const noexcept { return terms.empty() ? -1 : terms.begin()->first; }
        LinearConstraintSystem* getSystem() const noexcept { return system; }
        const std::map<int, float>& getTerms() const noexcept { return terms; }

        /** Expressions of two different systems do not mix: the left operand stays unchanged. */
        LayoutExpression& operator+= (const LayoutExpression& other);
        LayoutExpression& operator-= (const LayoutExpression& other);
        LayoutExpression& operator*= (float factor);
        /** Division by zero is refused: the expression stays as it was (and a debug build asserts). */
        LayoutExpression& operator/= (float factor);

        LayoutExpression operator+ (const LayoutExpression& other) const { return LayoutExpression (*this) += other; }
        LayoutExpression operator- (const LayoutExpression& other) const { return LayoutExpression (*this) -= other; }
        LayoutExpression operator* (float factor) const { return LayoutExpression (*this) *= factor; }
        LayoutExpression operator/ (float factor) const { return LayoutExpression (*this) /= factor; }

        /** Same object, or same system, constant and terms (exact comparison). */
        bool operator== (const LayoutExpression& other) const;
        bool operator!= (const LayoutExpression& other) const { return ! operator== (other); }

        /** Records this == other in this expression's system, else in the other's; two constants
        record nothing. */
        void constrainEqualTo (const LayoutExpression& other) const;

        /** "2a - b + 5 (in name)" style text, for debugging. */
        juce::String toString() const;

    private:
        void combine (const LayoutExpression& other, float sign);
        void normalise();

        LinearConstraintSystem* system = nullptr;
        std::map<int, float> terms;
        float constant = 0.0f;
    };

    /** Named variables and linear equalities between them, solved as one square system by LU
    decomposition with partial pivoting (single precision). Systems are small (about a hundred
    variables) and solved once per layout. Message thread; allocates. */
    class LinearConstraintSystem
    {
    public:
        explicit LinearConstraintSystem (const juce::String& name);

        const juce::String& getName() const noexcept { return name; }
        int getNumVariables() const noexcept { return variableNames.size(); }
        int getNumEquations() const noexcept { return equations.size(); }
        const juce::String& getVariableName (int index) const { return variableNames.getReference (index); }

        /** Appends a variable and returns its expression; clears the solution. */
        LayoutExpression createVariable (const juce::String& variableName);

        /** Records left == right; clears the solution. */
        void addEquality (const LayoutExpression& left, const LayoutExpression& right);

        /** Replaces the equation that defines the first variable of left − right (equation 0 when none
        is recorded); nothing changes when it already reads the same. */
        void replaceEquality (const LayoutExpression& left, const LayoutExpression& right);

        /** Solves the system; true when a solution is held. A singular or contradictory system gives
        false and every value then reads as its constant part. */
        bool solve();
        bool isSolved() const noexcept { return solution.size() == variableNames.size(); }

        /** Whether elimination finds one independent equation per variable. */
        bool checkDetermined() const;

        /** The solved value of a variable, 0 when it has none. */
        float getSolutionValue (int variable) const noexcept { return juce::isPositiveAndBelow (variable, solution.size()) ? solution.getUnchecked (variable) : 0.0f; }

        juce::String toString() const;

    private:
        juce::String name;
        juce::StringArray variableNames;
        juce::OwnedArray<LayoutExpression> equations;
        juce::Array<float> solution;
        std::map<int, int> definingEquations;

        JUCE_DECLARE_NON_COPYABLE (LinearConstraintSystem)
    };

    /** Solves A x = b in place by LU decomposition with partial pivoting (the upper row wins a tie).
    `a` is n × n, row-major. False when U has an exact zero on its diagonal. */
    bool solveLinearSystem (std::vector<float>& a, std::vector<float>& b, int n);

    /** Two expressions: x and y. */
    class LayoutPoint
    {
    public:
        LayoutPoint() = default;
        LayoutPoint (const LayoutExpression& px, const LayoutExpression& py) : x (px), y (py) {}
        /** Creates the variables name.x and name.y, in that order. */
        static LayoutPoint createNamed (LinearConstraintSystem& system, const juce::String& name);
        const LayoutExpression& getX() const noexcept { return x; }
        const LayoutExpression& getY() const noexcept { return y; }

    private:
        LayoutExpression x, y;
    };

    /** Four expressions: left, right, top, bottom. */
    class LayoutRectangle
    {
    public:
        LayoutRectangle() = default;
        /** Creates name.left, name.right, name.top, name.bottom, in that order. */
        static LayoutRectangle createNamed (LinearConstraintSystem& system, const juce::String& name);
        static LayoutRectangle fromEdges (const LayoutExpression& left, const LayoutExpression& right,
                                          const LayoutExpression& top, const LayoutExpression& bottom);

        const LayoutExpression& getLeft() const noexcept { return left; }
        const LayoutExpression& getRight() const noexcept { return right; }
        const LayoutExpression& getTop() const noexcept { return top; }
        const LayoutExpression& getBottom() const noexcept { return bottom; }
        LayoutExpression getWidth() const { return right - left; }
        LayoutExpression getHeight() const { return bottom - top; }

        /** The other's left and right with this one's top and bottom. */
        LayoutRectangle withLeftAndRightOf (const LayoutRectangle& other) const;

        /** Four equalities: top, bottom, left, right. */
        void constrainEqualTo (const LayoutRectangle& other) const;

        /** x, y = left, top; width, height = int (right) − int (left), int (bottom) − int (top). */
        juce::Rectangle<int> evaluate() const;

    private:
        LayoutExpression left, right, top, bottom;
    };

    /** The target when |value − target| < tolerance, else the value. */
    int snapToTarget (int value, int target, int tolerance) noexcept;
    float snapToTarget (float value, float target, float tolerance) noexcept;

    /** The base justification plus right when every text starts with one of "+-0123456789." (also
    for no text), else plus left: numbers align right, words left. */
    juce::Justification getColumnJustification (const juce::StringArray& texts, juce::Justification base);

} // namespace qx
