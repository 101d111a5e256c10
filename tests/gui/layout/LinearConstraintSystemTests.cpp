/*
 * Builds linear expressions from a system's variables, solves the equalities made of them and
 * checks the values, and also covers a rectangle expressed in such variables and two small layout
 * helpers. A system hands out variables as expressions, arithmetic combines them, and addEquality
 * collects the equations for solve. Values are read back through the same expressions, which look
 * them up in their system. A solution lasts until the system changes, so values have to be read
 * after solve and before another variable is added.
 */
#include "gui/layout/LinearConstraintSystem.h"

#include <gtest/gtest.h>

TEST (LayoutExpression, CancelledTermsLeaveAPureConstantThatJoinsAnySystem)
{
    // Both variables have index 0 in their own system, so an index alone cannot tell them apart;
    // the expression has to know its system.
    qx::LinearConstraintSystem a ("a"), b ("b");
    auto x = a.createVariable ("x");
    auto y = b.createVariable ("y");

    // Once the terms cancel, the expression lets go of its system. Otherwise adding it to y, which
    // belongs to b, would count as mixing two systems.
    auto zero = x - x;
    EXPECT_TRUE (zero.isConstant());
    EXPECT_EQ (zero.getSystem(), nullptr);

    auto sum = y + zero;
    EXPECT_EQ (sum.getSystem(), &b);
    EXPECT_EQ (sum.getCoefficient (0), 1.0f);

    // Expressions of two systems do not mix: the left operand stays as it was.
    auto mixed = x + y;
    EXPECT_EQ (mixed, x);
}

TEST (LayoutExpression, NormalisationDropsNegligibleCoefficientsAndConstants)
{
    qx::LinearConstraintSystem s ("s");
    auto a = s.createVariable ("a");
    auto b = s.createVariable ("b");

    // The coefficient 0.000005 of b and the constant 0.00001 are small enough to be dropped, which
    // leaves a alone with index 0.
    auto e = a + b * 0.000005f + qx::LayoutExpression (0.00001f);
    EXPECT_TRUE (e.hasSingleTerm());
    EXPECT_EQ (e.getFirstVariable(), 0);
    EXPECT_EQ (e.getConstant(), 0.0f);
}

TEST (LayoutExpression, TextListsTermsSignsAndTheSystem)
{
    qx::LinearConstraintSystem s ("panel");
    auto a = s.createVariable ("a");
    auto b = s.createVariable ("b");

    // The numbers are formatted by juce::String here too, so the test does not depend on how many
    // decimals it prints. A coefficient of 1 is left out, as in "- b".
    EXPECT_EQ ((a * 2.0f - b + qx::LayoutExpression (5.0f)).toString(), juce::String (juce::String (2.0f) + "a - b + " + juce::String (5.0f) + " (in panel)"));
    EXPECT_EQ ((a * -1.0f).toString(), "- a (in panel)");
    // A constant belongs to no system, so no name follows, but the blank after the number stays.
    EXPECT_EQ (qx::LayoutExpression (0.0f).toString(), juce::String (0.0f) + " ");
}

TEST (LayoutExpression, DivisionByZeroIsRefusedAndLeavesTheExpressionUnchanged)
{
    qx::LinearConstraintSystem s ("s");
    auto a = s.createVariable ("a") * 3.0f + qx::LayoutExpression (6.0f);
    const auto before = a;

#if ! JUCE_DEBUG // a debug build asserts on purpose
    a /= 0.0f;
    EXPECT_EQ (a, before);
    EXPECT_TRUE (std::isfinite (a.getCoefficient (0)));
#endif

    // (3a + 6) / 3 = a + 2: the division reaches the coefficient and the constant alike.
    a /= 3.0f;
    EXPECT_EQ (a.getCoefficient (0), 1.0f);
    EXPECT_EQ (a.getConstant(), 2.0f);
}

TEST (LinearConstraintSystem, SolvesChainedEqualitiesAndForgetsTheSolutionWhenChanged)
{
    qx::LinearConstraintSystem s ("s");
    auto x = s.createVariable ("x");
    auto y = s.createVariable ("y");
    s.addEquality (x, qx::LayoutExpression (10.0f));
    // y rests on x from the equation before: 10 + 5 = 15.
    s.addEquality (y, x + qx::LayoutExpression (5.0f));

    ASSERT_TRUE (s.solve());
    EXPECT_FLOAT_EQ (x.getValue(), 10.0f);
    EXPECT_FLOAT_EQ (y.getValue(), 15.0f);
    EXPECT_TRUE (s.checkDetermined());

    // A new variable has no equation yet, so the old solution is discarded and y reads 0 instead
    // of its former 15.
    s.createVariable ("z");
    EXPECT_FALSE (s.isSolved());
    EXPECT_FLOAT_EQ (y.getValue(), 0.0f);
}

TEST (LinearConstraintSystem, AContradictionAnswersFalseAndValuesReadAsConstants)
{
    qx::LinearConstraintSystem s ("s");
    auto x = s.createVariable ("x");
    // y is left without an equation, while x below gets two that disagree.
    s.createVariable ("y");
    s.addEquality (x, qx::LayoutExpression (10.0f));
    s.addEquality (x, qx::LayoutExpression (20.0f));

    EXPECT_FALSE (s.solve());
    EXPECT_FALSE (s.checkDetermined());
    // Without a solution x counts as 0, which leaves the constant 3.
    EXPECT_FLOAT_EQ ((x + qx::LayoutExpression (3.0f)).getValue(), 3.0f);
}

TEST (LinearConstraintSystem, PivotingSolvesASystemWithAZeroLeadingCoefficient)
{
    // x appears first only in the second equation: without row exchange the first pivot is zero.
    qx::LinearConstraintSystem s ("s");
    auto x = s.createVariable ("x");
    auto y = s.createVariable ("y");
    s.addEquality (y, qx::LayoutExpression (4.0f));
    s.addEquality (x + y, qx::LayoutExpression (10.0f));

    ASSERT_TRUE (s.solve());
    // The first equation gives y = 4, and the second then gives x = 10 - 4 = 6.
    EXPECT_FLOAT_EQ (x.getValue(), 6.0f);
    EXPECT_FLOAT_EQ (y.getValue(), 4.0f);
}

TEST (LayoutRectangle, EvaluateTruncatesEachEdgeBeforeSubtracting)
{
    qx::LinearConstraintSystem s ("s");
    auto r = qx::LayoutRectangle::createNamed (s, "box");
    // The edge variables carry the rectangle's name as a prefix; left comes first and bottom has
    // index 3.
    EXPECT_EQ (s.getVariableName (0), "box.left");
    EXPECT_EQ (s.getVariableName (3), "box.bottom");

    s.addEquality (r.getLeft(), qx::LayoutExpression (10.7f));
    s.addEquality (r.getRight(), qx::LayoutExpression (20.2f));
    s.addEquality (r.getTop(), qx::LayoutExpression (0.0f));
    s.addEquality (r.getHeight(), qx::LayoutExpression (5.0f));
    ASSERT_TRUE (s.solve());

    const auto area = r.evaluate();
    EXPECT_EQ (area.getX(), 10);
    // The edges 10.7 and 20.2 become 10 and 20, so the width is 10. Truncating the difference of
    // 9.5 would give 9.
    EXPECT_EQ (area.getWidth(), 10);
    EXPECT_EQ (area.getHeight(), 5);
}

TEST (LayoutUtilities, SnapAndColumnJustification)
{
    EXPECT_EQ (qx::snapToTarget (9, 10, 2), 10);
    // 8 is exactly 2 away from 10 and stays, while 9 is 1 away and snaps: the distance has to be
    // smaller than the range.
    EXPECT_EQ (qx::snapToTarget (8, 10, 2), 8);
    // Entries that are all numbers, signed ones included, align right, and the vertical flag
    // passed in is kept. A single text such as "dB" turns the column left.
    EXPECT_EQ (qx::getColumnJustification ({ "1.5", "-2" }, juce::Justification::verticallyCentred).getFlags(),
               juce::Justification::verticallyCentred | juce::Justification::right);
    EXPECT_EQ (qx::getColumnJustification ({ "1.5", "dB" }, juce::Justification (0)).getFlags(), juce::Justification::left);
}
