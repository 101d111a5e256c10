#!/usr/bin/env python3
"""Derives the transfer functions of the DSP library's analog circuit networks by symbolic nodal
analysis (sympy) and writes their coefficients, in rising powers of s, as C++ expressions in the
component values: dsp/design/CircuitNetworkCoefficients.h (committed; run this script again after
changing a circuit).

    python3 tools/networks/derive_networks.py dsp/design/CircuitNetworkCoefficients.h

Every circuit is driven by an ideal voltage source vin; op-amps are ideal (infinite gain, no
input current). Admittances: 1/R for a resistor, s C for a capacitor.
"""
import sys
import sympy as sp

s = sp.symbols('s')


def solve_nodes(nodes, equations, output):
    """Solves the nodal equations (sum of currents leaving each node = 0) for output / vin."""
    sol = sp.solve(equations, nodes, dict=True)[0]
    return sp.simplify(sol[output])


def ratio(expr):
    """Numerator and denominator polynomials in s, with coefficients polynomial in the parts."""
    num, den = sp.fraction(sp.together(sp.expand(expr)))
    num, den = sp.expand(num), sp.expand(den)
    pn, pd = sp.Poly(num, s), sp.Poly(den, s)
    # Normalise the sign so that the denominator's constant term is positive.
    return [sp.factor_terms(c) for c in reversed(pn.all_coeffs())], [sp.factor_terms(c) for c in reversed(pd.all_coeffs())]


vin = sp.Integer(1)
networks = []

# --- networkFourthOrderA: Sallen-Key high-pass (unity gain) buffered into a Sallen-Key low-pass
# with gain 1 + Rf / Rg: a fourth-order band-pass whose two halves are separate factors.
R1, R2, C1, C2, R3, R4, C3, C4, Rf, Rg = sp.symbols('r1 r2 c1 c2 r3 r4 c3 c4 rf rg', positive=True)
na, nb = sp.symbols('na nb')
# high-pass: vin -C1- na -C2- nb; na -R1- out (= nb, follower); nb -R2- ground
hp = solve_nodes([na, nb], [
    (na - vin) * s * C1 + (na - nb) * s * C2 + (na - nb) / R1,
    (nb - na) * s * C2 + nb / R2], nb)
nc, nd = sp.symbols('nc nd')
K = 1 + Rf / Rg
# low-pass: vin -R3- nc -R4- nd; nc -C3- out (= K nd); nd -C4- ground
lp = solve_nodes([nc, nd], [
    (nc - vin) / R3 + (nc - nd) / R4 + (nc - K * nd) * s * C3,
    (nd - nc) / R4 + nd * s * C4], nd) * K
networks.append(('fourthOrderA', [R1, R2, C1, C2, R3, R4, C3, C4, Rf, Rg], [ratio(hp), ratio(lp)]))

# --- networkFourthOrderB: a passive RC band-pass ladder, unbuffered: source resistance Rs, series
# C1 (bled by Rb1), shunt R1, series R2, shunt C2, series C3 (bled by Rb3), shunt R3, series R4,
# shunt C4 and the load RL.
Rs, C1, Rb1, R1, R2, C2, C3, Rb3, R3, R4, C4, RL = sp.symbols('rs c1 rb1 r1 r2 c2 c3 rb3 r3 r4 c4 rl', positive=True)
n1, n2, n3, n4, n5 = sp.symbols('n1 n2 n3 n4 n5')
y1 = s * C1 + 1 / Rb1
y3 = s * C3 + 1 / Rb3
ladder = solve_nodes([n1, n2, n3, n4, n5], [
    (n1 - vin) / Rs + (n1 - n2) * y1,
    (n2 - n1) * y1 + n2 / R1 + (n2 - n3) / R2,
    (n3 - n2) / R2 + n3 * s * C2 + (n3 - n4) * y3,
    (n4 - n3) * y3 + n4 / R3 + (n4 - n5) / R4,
    (n5 - n4) / R4 + n5 * s * C4 + n5 / RL], n5)
networks.append(('fourthOrderB', [Rs, C1, Rb1, R1, R2, C2, C3, Rb3, R3, R4, C4, RL], [ratio(ladder)]))

# --- networkFourthOrderC: two multiple-feedback band-pass stages and an inverting output stage
# (gain -Rf / Rin). Stage: vin -R1- n; n -R2- ground; n -C1- out; n -C2- (virtual ground); out -R3-
# (virtual ground).
R1, R2, R3, C1, C2, R4, R5, R6, C3, C4, Rin, Rf = sp.symbols('r1 r2 r3 c1 c2 r4 r5 r6 c3 c4 rin rf', positive=True)


def mfb(ra, rb, rc, ca, cb):
    n, out = sp.symbols('n out')
    return solve_nodes([n, out], [
        (n - vin) / ra + n / rb + (n - out) * s * ca + n * s * cb,
        n * s * cb + out / rc], out)


networks.append(('fourthOrderC', [R1, R2, R3, C1, C2, R4, R5, R6, C3, C4, Rin, Rf],
                 [ratio(mfb(R1, R2, R3, C1, C2)), ratio(mfb(R4, R5, R6, C3, C4) * (-Rf / Rin))]))

# --- networkSecondOrder: a passive band-pass: source Rs, series C1 bled by Rb, shunt R1, series
# R2, shunt C2 with the load capacitance CL, then the divider Ro into the load RL.
Rs, C1, Rb, R1, R2, C2, CL, Ro, RL = sp.symbols('rs c1 rb r1 r2 c2 cl ro rl', positive=True)
n1, n2, n3, n4 = sp.symbols('n1 n2 n3 n4')
y1 = s * C1 + 1 / Rb
bp = solve_nodes([n1, n2, n3, n4], [
    (n1 - vin) / Rs + (n1 - n2) * y1,
    (n2 - n1) * y1 + n2 / R1 + (n2 - n3) / R2,
    (n3 - n2) / R2 + n3 * s * (C2 + CL) + (n3 - n4) / Ro,
    (n4 - n3) / Ro + n4 / RL], n4)
networks.append(('secondOrder', [Rs, C1, Rb, R1, R2, C2, CL, Ro, RL], [ratio(bp)]))

# --- networkThirdOrderSplit: a coupling capacitor into a two-pole RC low-pass: source Rs, series
# Cc, grid resistor Rg, series R1, shunt C1, series R2, shunt C2 with CL, load RL. It passes no DC.
Rs, Cc, Rg, R1, C1, R2, C2, CL, RL = sp.symbols('rs cc rg r1 c1 r2 c2 cl rl', positive=True)
n1, n2, n3, n4 = sp.symbols('n1 n2 n3 n4')
split = solve_nodes([n1, n2, n3, n4], [
    (n1 - vin) / Rs + (n1 - n2) * s * Cc,
    (n2 - n1) * s * Cc + n2 / Rg + (n2 - n3) / R1,
    (n3 - n2) / R1 + n3 * s * C1 + (n3 - n4) / R2,
    (n4 - n3) / R2 + n4 * s * (C2 + CL) + n4 / RL], n4)
networks.append(('thirdOrderSplit', [Rs, Cc, Rg, R1, C1, R2, C2, CL, RL], [ratio(split)]))

# --- networkThirdOrder: a three-pole RC low-pass with a bridging capacitor: source Rs, shunt R1
# and C1, series R2 bridged by Cp, shunt C2, series R3, shunt C3 and the load RL. The loop
# C1 - Cp - C2 leaves three poles and gives one zero.
Rs, R1, C1, R2, Cp, C2, R3, C3, RL = sp.symbols('rs r1 c1 r2 cp c2 r3 c3 rl', positive=True)
n1, n2, n3 = sp.symbols('n1 n2 n3')
y2 = 1 / R2 + s * Cp
third = solve_nodes([n1, n2, n3], [
    (n1 - vin) / Rs + n1 / R1 + n1 * s * C1 + (n1 - n2) * y2,
    (n2 - n1) * y2 + n2 * s * C2 + (n2 - n3) / R3,
    (n3 - n2) / R3 + n3 * s * C3 + n3 / RL], n3)
networks.append(('thirdOrder', [Rs, R1, C1, R2, Cp, C2, R3, C3, RL], [ratio(third)]))


def cxx(expr, names):
    code = sp.ccode(sp.expand(expr))
    return code


out = []
out.append('#pragma once\n')
out.append('// Generated by tools/networks/derive_networks.py from the nodal equations of each circuit:')
out.append('// do not edit. Coefficients in rising powers of s (rad/s), in double.\n')
out.append('namespace tw::dsp::networkcoefficients\n{')
for name, parts, factors in networks:
    args = ', '.join('double %s' % p for p in parts)
    for fi, (num, den) in enumerate(factors):
        suffix = '' if len(factors) == 1 else str(fi + 1)
        out.append('    /** %s%s: numerator (degree %d) and denominator (degree %d). */' % (name, suffix, len(num) - 1, len(den) - 1))
        out.append('    inline void %s%s (%s, double* num, double* den) noexcept\n    {' % (name, suffix, args))
        for i, c in enumerate(num):
            out.append('        num[%d] = %s;' % (i, cxx(c, parts)))
        for i, c in enumerate(den):
            out.append('        den[%d] = %s;' % (i, cxx(c, parts)))
        out.append('    }\n')
    out.append('    constexpr int %sFactors = %d;\n' % (name, len(factors)))
out.append('} // namespace tw::dsp::networkcoefficients')

with open(sys.argv[1], 'w') as f:
    f.write('\n'.join(out) + '\n')
for name, parts, factors in networks:
    print(name, [(len(n) - 1, len(d) - 1) for n, d in factors])
