#!/usr/bin/env python3
"""Fits the correction tables of the analog EQ band matching and writes them as C++ data.

Run with Debian's python3-numpy:  /usr/bin/python3 tools/eqmatch/fit_eq_match_tables.py
It writes dsp/design/EqMatchTableData.cpp (committed; the build does not run Python) and prints
the residuals per table set.

What is fitted. A second-order analog prototype is measured (pole frequency w, pole damping d,
zero damping or zero term, magnitude m at the Nyquist frequency) and rebuilt as

    H'(s) = g (m s^2 + sqrt(m) z W s + [W^2]) / (s^2 + D W s + W^2)

with W = w x (pole-frequency factor), D = d x (pole-damping factor) and z either the measured
zero damping times a factor or a value of its own (HighPass has no middle term, and [W^2] is 0
for HighPass, BandPass and NoConstantNumerator). The gain at infinite frequency is then the
analog gain at Nyquist, which the bilinear transform maps onto Nyquist, and the DC gain is kept.
For every grid point the tool chooses the two or three free values so that the bilinear
transform of H' (K = 2 fs) follows the analog magnitude of the original prototype from well
below the pole up to Nyquist, in the least-squares sense in dB (Levenberg-Marquardt, batched
over the grid, continued along the frequency axis from the point below). The digital response
needs no coefficients: with K = 2 fs it is H'(j 2 fs tan(wd / 2)) at the digital frequency wd.

The grid is normalised to fs = 1: the frequency coordinate F gives w = pi 10^(3F) / 500
(F = 0 at Nyquist / 500, F = 1 at twice Nyquist), a damping coordinate D gives 10^(2D - 1), a
level coordinate G (dB) gives the zero term 10^(G/40) (General, Notch) or 10^(G/20)
(LinearNumerator, NoConstantNumerator).

A few values of the tables are fixed in advance (the product's reference points, PINNED below);
the tool writes them in place of its own fit there and prints both.
"""
import os
import sys

# One thread: threaded BLAS reductions change the results from run to run. Even so a run may differ
# from the committed data in the eighth significant digit of a few values.
for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[variable] = "1"

import numpy as np

PI = np.pi

# ------------------------------------------------------------------ grids of the seven sets
def axis(start, stop, step):
    n = int(round((stop - start) / step)) + 1
    return np.round(start + step * np.arange(n), 10)

SETS = {
    # name: (type, axes, coordinate kinds, quantities)
    1: ("General", [axis(0, 1, 0.04), axis(-24, 24, 2), axis(0, 1.2, 0.1), axis(0, 1.2, 0.1)],
        ["poleFrequency", "zeroDamping", "poleDamping"]),
    2: ("NoConstantNumerator", [axis(0, 1, 0.04), axis(-24, 24, 2), axis(0, 1, 0.1)],
        ["poleFrequency", "zeroDamping", "poleDamping"]),
    3: ("LinearNumerator", [axis(0, 1, 0.04), axis(-24, 24, 2), axis(0, 1, 0.1)],
        ["poleFrequency", "zeroDamping", "poleDamping"]),
    4: ("LowPass", [axis(0, 1, 0.02), axis(0, 1.5, 0.05)],
        ["poleFrequency", "zeroDamping", "poleDamping"]),
    5: ("HighPass", [axis(0, 1, 0.02), axis(0, 1.2, 0.05)],
        ["poleFrequency", "poleDamping"]),
    6: ("Notch", [axis(0, 1, 0.04), axis(-24, 24, 2), axis(0, 1, 0.1)],
        ["poleFrequency", "zeroDamping", "poleDamping"]),
    7: ("BandPass", [axis(0, 1, 0.04), axis(0, 1, 0.1)],
        ["poleFrequency", "zeroDamping", "poleDamping"]),
}

# (set, quantity, index tuple) -> value. "1.0000 up to F = x" pins every grid point up to x.
def pinned():
    p = {}
    # set 1, pole-frequency factor at 0 dB (G index 12), both dampings at 0.5 (index 5)
    for i in range(0, 20):
        p[(1, "poleFrequency", (i, 12, 5, 5))] = 1.0
    for i, v in zip(range(20, 26), [1.2767, 1.6387, 3.6076, 2.2901, 0.3976, 1.0000]):
        p[(1, "poleFrequency", (i, 12, 5, 5))] = v
    # set 1 at +12 dB (G index 18)
    for i in range(0, 10):
        p[(1, "zeroDamping", (i, 18, 5, 5))] = 1.0
    p[(1, "zeroDamping", (20, 18, 5, 5))] = 1.0723
    p[(1, "zeroDamping", (23, 18, 5, 5))] = 1.6279
    p[(1, "zeroDamping", (25, 18, 5, 5))] = 2.6588
    p[(1, "poleDamping", (10, 18, 5, 5))] = 1.0012
    p[(1, "poleDamping", (20, 18, 5, 5))] = 1.2833
    p[(1, "poleDamping", (25, 18, 5, 5))] = 3.0456
    # set 5, damping coordinate 0.5 (index 10)
    for i in range(0, 13):
        p[(5, "poleFrequency", (i, 10))] = 1.0
    p[(5, "poleFrequency", (28, 10))] = 1.0025
    p[(5, "poleFrequency", (40, 10))] = 1.0547
    p[(5, "poleFrequency", (50, 10))] = 0.5258
    p[(5, "poleDamping", (22, 10))] = 1.0016
    p[(5, "poleDamping", (40, 10))] = 1.2997
    p[(5, "poleDamping", (50, 10))] = 2.4613
    # set 4, damping coordinate 0.7 (index 14)
    p[(4, "zeroDamping", (0, 14))] = 2.4492
    p[(4, "zeroDamping", (36, 14))] = 3.8129
    p[(4, "poleFrequency", (0, 14))] = 0.9971
    p[(4, "poleFrequency", (34, 14))] = 0.7205
    # set 7, damping coordinate 0.5 (index 5)
    p[(7, "zeroDamping", (0, 5))] = 22.6597
    p[(7, "zeroDamping", (20, 5))] = 1.6235
    p[(7, "zeroDamping", (25, 5))] = 1.1377
    return p

PINNED = pinned()

# ------------------------------------------------------------------ prototypes
def prototype(kind, F, G, Dz, Dp):
    """Numerator (b0, b1, b2), denominator (a0, a1, 1), normalised gain, and the measures."""
    w = PI * 10.0 ** (3.0 * F) / 500.0
    d = 10.0 ** (2.0 * Dp - 1.0)
    one = np.ones_like(w)
    zero = np.zeros_like(w)
    zd = zero
    if kind == "General":
        zt = 10.0 ** (G / 40.0)
        zd = 10.0 ** (2.0 * Dz - 1.0)
        b = (w * w, zd * zt * w, zt * zt)
    elif kind == "NoConstantNumerator":
        zt = 10.0 ** (G / 20.0)
        b = (zero, zt * w, one)
    elif kind == "LinearNumerator":
        zt = 10.0 ** (G / 20.0)
        b = (w * w, zt * w, zero)
    elif kind == "LowPass":
        b = (w * w, zero, zero)
    elif kind == "HighPass":
        b = (zero, zero, one)
    elif kind == "Notch":
        zt = 10.0 ** (G / 40.0)
        b = (w * w, zero, zt * zt)
    elif kind == "BandPass":
        b = (zero, w, zero)
    a = (w * w, d * w, one)
    return b, a, w, d, zd

def magnitude(b, a, W):
    """|H(j W)| for coefficient tuples of shape (N, 1) and frequencies of shape (N, M)."""
    s = 1j * W
    return np.abs((b[0] + b[1] * s + b[2] * s * s) / (a[0] + a[1] * s + a[2] * s * s))

def nyquist_magnitude(b, a):
    return magnitude(tuple(x[:, None] for x in b), tuple(x[:, None] for x in a), np.full((len(a[0]), 1), PI))[:, 0]

FLOOR = 1e-8
# Weights of the two anchors (per unit of log factor or of z, against residuals in dB at 88
# frequencies): a factor only leaves 1 where that buys a clear gain in accuracy (near and above
# Nyquist), not for a few hundredths of a decibel, and a point starts from the one below it.
KEEP_NEAR_ONE = 1.0
KEEP_CONTINUOUS = 0.3

def db(x):
    return 20.0 * np.log10(np.maximum(x, FLOOR))

def frequency_grid(w):
    lo = np.maximum(w / 20.0, 1e-4 * PI)
    t = np.linspace(0.0, 1.0, 64)
    logpart = lo[:, None] * (0.999 * PI / lo[:, None]) ** t[None, :]
    linpart = np.broadcast_to(np.linspace(0.5 * PI, 0.999 * PI, 24)[None, :], (len(w), 24))
    return np.concatenate([logpart, linpart], axis=1)

def rebuilt(kind, w, d, m, params, zmode):
    """Corrected numerator and denominator from the free parameters (log factors, or z)."""
    W = w * np.exp(params[:, 0])
    D = d * np.exp(params[:, -1])
    if kind == "HighPass":
        z = np.zeros_like(w)
    elif zmode == "factor":
        z = zmode_base[0] * np.exp(params[:, 1])
    else:
        z = params[:, 1]
    b2 = m
    b1 = np.zeros_like(w) if kind == "HighPass" else np.sqrt(m) * z * W
    b0 = np.zeros_like(w) if kind in ("HighPass", "BandPass", "NoConstantNumerator") else W * W
    return (b0, b1, b2), (W * W, D * W, np.ones_like(w))

zmode_base = [None]

def fit_points(kind, b, a, w, d, zd, start, iterations=40, fixed=()):
    """Levenberg-Marquardt over all points at once. start: (N, P) initial parameters; the
    parameters listed in `fixed` keep their start values."""
    N = len(w)
    m = nyquist_magnitude(b, a)
    grid = frequency_grid(w)
    target = db(magnitude(tuple(x[:, None] for x in b), tuple(x[:, None] for x in a), grid))
    warped = 2.0 * np.tan(grid / 2.0)
    zmode = "factor" if kind == "General" else "value"
    zmode_base[0] = np.abs(zd)

    def residual(p):
        nb, na = rebuilt(kind, w, d, m, p, zmode)
        r = db(magnitude(tuple(x[:, None] for x in nb), tuple(x[:, None] for x in na), warped)) - target
        # Where the response hardly depends on a value (a nearly flat band, poles and zeros that
        # nearly cancel) nothing else holds it: keep it near the point below on the frequency
        # axis, and factors near 1, so that neighbouring grid points stay consistent and the
        # tables interpolate between like corrections.
        reg = [KEEP_CONTINUOUS * (p - start)]
        factors = [0, P - 1] if zmode == "value" or P == 2 else [0, 1, 2]
        reg.append(KEEP_NEAR_ONE * p[:, factors])
        return np.concatenate([r] + reg, axis=1)

    P = start.shape[1]
    p = start.copy()
    r = residual(p)
    cost = np.sum(r * r, axis=1)
    lam = np.full(N, 1e-2)
    for _ in range(iterations):
        J = np.empty((N, r.shape[1], P))
        for k in range(P):
            h = 1e-6 * np.maximum(1.0, np.abs(p[:, k]))
            q = p.copy()
            q[:, k] += h
            J[:, :, k] = 0.0 if k in fixed else (residual(q) - r) / h[:, None]
        JtJ = np.einsum("nmi,nmj->nij", J, J)
        Jtr = np.einsum("nmi,nm->ni", J, r)
        A = JtJ + lam[:, None, None] * (np.eye(P)[None] * (np.diagonal(JtJ, axis1=1, axis2=2)[:, :, None] + 1e-9))
        step = -np.linalg.solve(A, Jtr[:, :, None])[:, :, 0]
        step = np.where(np.isfinite(step), step, 0.0)
        q = p + step
        rq = residual(q)
        cq = np.sum(rq * rq, axis=1)
        better = np.isfinite(cq) & (cq < cost)
        p = np.where(better[:, None], q, p)
        r = np.where(better[:, None], rq, r)
        cost = np.where(better, cq, cost)
        lam = np.where(better, lam / 3.0, lam * 4.0)
        lam = np.clip(lam, 1e-9, 1e9)
    worst = np.max(np.abs(r[:, : grid.shape[1]]), axis=1)
    # The same where the analog response is within 30 dB of its largest value (leaves out the
    # bottoms of notches and the far stop band, where a fraction of a hertz is many decibels).
    audible = target > np.max(target, axis=1, keepdims=True) - 30.0
    worst_audible = np.max(np.where(audible, np.abs(r[:, : grid.shape[1]]), 0.0), axis=1)
    return p, worst, worst_audible

def initial_z(kind, w, G):
    if kind == "NoConstantNumerator":
        return 10.0 ** (G / 20.0)
    if kind == "LinearNumerator":
        return np.sqrt(10.0 ** (G / 20.0) * PI / w)
    if kind == "BandPass":
        return np.sqrt(PI / w)
    if kind == "LowPass":
        return np.full_like(w, 2.45)
    if kind == "Notch":
        return np.zeros_like(w)
    return np.zeros_like(w)  # General: log factor

def plain_error(kind, b, a, w):
    grid = frequency_grid(w)
    target = db(magnitude(tuple(x[:, None] for x in b), tuple(x[:, None] for x in a), grid))
    got = db(magnitude(tuple(x[:, None] for x in b), tuple(x[:, None] for x in a), 2.0 * np.tan(grid / 2.0)))
    return np.max(np.abs(got - target), axis=1)

def fit_set(number):
    kind, axes, quantities = SETS[number]
    shape = tuple(len(x) for x in axes)
    inner = shape[1:]
    mesh = np.meshgrid(*axes[1:], indexing="ij")
    flat = [x.ravel() for x in mesh]
    n_inner = flat[0].size
    if kind == "General":
        G, Dz, Dp = flat
    elif kind in ("NoConstantNumerator", "LinearNumerator", "Notch"):
        G, Dp = flat
        Dz = np.zeros_like(G)
    else:
        (Dp,) = flat
        G = np.zeros_like(Dp)
        Dz = np.zeros_like(Dp)
    P = 2 if kind == "HighPass" else 3
    out = {q: np.empty(shape) for q in quantities}
    worst_fit = np.empty(shape)
    worst_audible = np.empty(shape)
    worst_plain = np.empty(shape)
    previous = None
    for i, F in enumerate(axes[0]):
        Fv = np.full(n_inner, F)
        b, a, w, d, zd = prototype(kind, Fv, G, Dz, Dp)
        if previous is None:
            best_p, best_worst, best_cost = None, None, None
            # One start from the low-frequency asymptote of z for every point: a choice of the best
            # of several starts would pick different branches at neighbouring points.
            multipliers = [1.0]
            for mult in multipliers:
                start = np.zeros((n_inner, P))
                if P == 3:
                    z0 = initial_z(kind, w, G)
                    start[:, 1] = z0 * mult if kind != "Notch" else (mult - 1.0) * 0.05
                p, worst, audible = fit_points(kind, b, a, w, d, zd, start, iterations=60)
                if best_p is None:
                    best_p, best_worst, best_audible = p, worst, audible
                else:
                    pick = worst < best_worst
                    best_p = np.where(pick[:, None], p, best_p)
                    best_worst = np.where(pick, worst, best_worst)
                    best_audible = np.where(pick, audible, best_audible)
            p, worst, audible = best_p, best_worst, best_audible
        else:
            p, worst, audible = fit_points(kind, b, a, w, d, zd, previous)
        if P == 3 and kind != "General":
            # The magnitude depends on z^2 only: keep the positive value, so that neighbouring
            # points do not interpolate between z and -z.
            p[:, 1] = np.abs(p[:, 1])
        previous = p
        worst_fit[i] = worst.reshape(inner)
        worst_audible[i] = audible.reshape(inner)
        worst_plain[i] = plain_error(kind, b, a, w).reshape(inner)
        out["poleFrequency"][i] = np.exp(p[:, 0]).reshape(inner)
        out["poleDamping"][i] = np.exp(p[:, -1]).reshape(inner)
        if P == 3:
            z = np.exp(p[:, 1]) if kind == "General" else p[:, 1]
            out["zeroDamping"][i] = z.reshape(inner)
        sys.stderr.write("\rset %d: F %.2f, worst %.3f dB   " % (number, F, np.max(worst)))
    sys.stderr.write("\n")
    return out, worst_fit, worst_plain, worst_audible

def pinned_error(number, out, idx, refit=()):
    """Worst error up to Nyquist at one grid point with the values the tables hold there. With
    `refit` (the quantities that are pinned there), the other values are fitted again around the
    pinned ones and written back into the tables."""
    kind, axes, quantities = SETS[number]
    coords = [axes[k][idx[k]] for k in range(len(idx))]
    F = np.array([coords[0]])
    if kind == "General":
        G, Dz, Dp = (np.array([c]) for c in coords[1:])
    elif len(coords) == 3:
        G, Dp = np.array([coords[1]]), np.array([coords[2]])
        Dz = np.zeros(1)
    else:
        Dp = np.array([coords[1]])
        G, Dz = np.zeros(1), np.zeros(1)
    b, a, w, d, zd = prototype(kind, F, G, Dz, Dp)
    P = 2 if kind == "HighPass" else 3
    p = np.zeros((1, P))
    p[0, 0] = np.log(out["poleFrequency"][idx])
    p[0, -1] = np.log(out["poleDamping"][idx])
    if P == 3:
        z = out["zeroDamping"][idx]
        p[0, 1] = np.log(z) if kind == "General" else z
    order = ["poleFrequency", "zeroDamping", "poleDamping"] if P == 3 else ["poleFrequency", "poleDamping"]
    if refit:
        fixed = tuple(order.index(q) for q in refit)
        p, _, _ = fit_points(kind, b, a, w, d, zd, p, iterations=60, fixed=fixed)
        out["poleFrequency"][idx] = np.exp(p[0, 0])
        out["poleDamping"][idx] = np.exp(p[0, -1])
        if P == 3:
            out["zeroDamping"][idx] = np.exp(p[0, 1]) if kind == "General" else abs(p[0, 1])
    _, worst, _ = fit_points(kind, b, a, w, d, zd, p, iterations=0)
    return worst[0]

def interpolate(table, axes, coords):
    """Multilinear interpolation of a table over its axes at points (n, dims), as the C++ look-up
    does it (the outermost pair outside an axis)."""
    n = coords.shape[0]
    result = np.zeros(n)
    lows, weights = [], []
    for k, ax in enumerate(axes):
        i = np.clip(np.searchsorted(ax, coords[:, k], side="right") - 1, 0, len(ax) - 2)
        lows.append(i)
        weights.append((coords[:, k] - ax[i]) / (ax[i + 1] - ax[i]))
    dims = len(axes)
    for corner in range(1 << dims):
        index = []
        weight = np.ones(n)
        for k in range(dims):
            bit = (corner >> k) & 1
            index.append(lows[k] + bit)
            weight = weight * (weights[k] if bit else 1.0 - weights[k])
        result += weight * table[tuple(index)]
    return result

def offgrid_error(number, out, samples=4000):
    """Worst error up to Nyquist at random points between the grid points, with the values
    interpolated from the tables: how well the tables serve prototypes off the grid."""
    kind, axes, quantities = SETS[number]
    rng = np.random.default_rng(number)
    coords = np.stack([rng.uniform(ax[0], ax[-1], samples) for ax in axes], axis=1)
    F = coords[:, 0]
    if kind == "General":
        G, Dz, Dp = coords[:, 1], coords[:, 2], coords[:, 3]
    elif len(axes) == 3:
        G, Dp = coords[:, 1], coords[:, 2]
        Dz = np.zeros(samples)
    else:
        Dp = coords[:, 1]
        G, Dz = np.zeros(samples), np.zeros(samples)
    b, a, w, d, zd = prototype(kind, F, G, Dz, Dp)
    P = 2 if kind == "HighPass" else 3
    p = np.zeros((samples, P))
    p[:, 0] = np.log(interpolate(out["poleFrequency"], axes, coords))
    p[:, -1] = np.log(interpolate(out["poleDamping"], axes, coords))
    if P == 3:
        z = interpolate(out["zeroDamping"], axes, coords)
        p[:, 1] = np.log(z) if kind == "General" else z
    bad = ~np.all(np.isfinite(p), axis=1)
    p[bad] = 0.0
    _, worst, audible = fit_points(kind, b, a, w, d, zd, p, iterations=0)
    worst[bad] = np.inf
    return worst, audible

# ------------------------------------------------------------------ output
def main():
    root = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    target = os.path.join(root, "dsp", "design", "EqMatchTableData.cpp")
    lines = ["// Generated by tools/eqmatch/fit_eq_match_tables.py with numpy %s. Do not edit." % np.__version__,
             "// Correction factors (x) or values (=) of the analog EQ band matching, laid out row-major",
             "// over the axes of each set (first axis outermost).",
             "",
             '#include "dsp/design/EqMatchTables.h"',
             "",
             "// clang-format off",
             "namespace tw::dsp::eqmatch",
             "{"]
    report = []
    for number in (1, 2, 3, 4, 5, 6, 7):
        kind, axes, quantities = SETS[number]
        out, worst_fit, worst_plain, worst_audible = fit_set(number)
        # Pinned values first, then the free values at those points fitted again around them.
        pins = {}
        for (s, q, idx), v in PINNED.items():
            if s == number:
                pins.setdefault(idx, []).append((q, v))
        for idx, values in pins.items():
            before = pinned_error(number, out, idx)
            fitted = [out[q][idx] for q, _ in values]
            for q, v in values:
                out[q][idx] = v
            after = pinned_error(number, out, idx, refit=[q for q, _ in values])
            for (q, v), f in zip(values, fitted):
                report.append("  set %d %-13s at %-16s fitted %.4f (%.3f dB), pinned %.4f (%.3f dB with the other values refitted)" % (number, q, idx, f, before, v, after))
        off, off_audible = offgrid_error(number, out)
        report.append("set %d (%s): between the grid points (interpolated, %d random prototypes): worst %.3f dB, 99th percentile %.3f dB, median %.4f dB; within 30 dB of the peak worst %.3f dB"
                      % (number, kind, len(off), off.max(), np.percentile(off, 99), np.median(off), off_audible.max()))
        Fa = axes[0]
        below = Fa <= 0.9 + 1e-9
        report.append("set %d (%s): worst error up to Nyquist over the grid %.3f dB (F <= 0.9: %.3f dB; 99th percentile %.3f dB; median %.4f dB; within 30 dB of the peak %.3f dB); plain bilinear %.3f dB (99th percentile %.3f dB)"
                      % (number, kind, worst_fit.max(), worst_fit[below].max(), np.percentile(worst_fit, 99), np.median(worst_fit),
                         worst_audible.max(), worst_plain.max(), np.percentile(worst_plain, 99)))
        for q in quantities:
            values = out[q].ravel()
            if not np.all(np.isfinite(values)):
                raise SystemExit("set %d %s: non-finite values" % (number, q))
            lines.append("    const double set%d_%s[%d] = {" % (number, q, values.size))
            for k in range(0, values.size, 8):
                lines.append("        " + ", ".join("%.8g" % v for v in values[k:k + 8]) + ",")
            lines.append("    };")
            lines.append("")
    lines.append("} // namespace tw::dsp::eqmatch")
    lines.append("// clang-format on")
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", target)
    print("\n".join(report))

if __name__ == "__main__":
    main()
