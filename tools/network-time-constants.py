#!/usr/bin/env python3
"""Time constants of the side chain's timing network at each time-constant position.

Worked out from the component values alone, apart from the engine's code: the figures typed into
tests/engine/TimeConstantTest.cpp come from here. Needs mpmath (Debian: python3-mpmath).

The network: node u with the main capacitor C and its discharge resistor R to ground, and up to
two series branches R1-C1, R2-C2 from the node to ground (a resistance of 0 means no branch). For
the attack a rectifier of resistance Rr charges the node from the drive less the rectifier's
threshold; at a drive of 200 V its soft knee plays no part.
"""
from mpmath import eig, exp, inverse, log1p, matrix, mp, mpf, nstr

mp.dps = 40

C = [mpf("2e-6"), mpf("2e-6"), mpf("4e-6"), mpf("8e-6"), mpf("4e-6"), mpf("2e-6")]
R = [mpf(51900), mpf(149900), mpf(220000), mpf(220000), mpf(220000), mpf(220000)]
R1 = [0, 0, 0, 0, mpf(100000), mpf(100000)]
R2 = [0, 0, 0, 0, 0, mpf(100000)]
C1, C2 = mpf("8e-6"), mpf("2e-5")
Rr, Vth, Vs = mpf("1979.5651"), mpf("0.89999893"), mpf("0.15000076")
DRIVE = mpf(200)


def state_matrix(p, gr):
    """dx/dt = A x over x = (u, branch capacitor voltages), with a conductance gr at the node."""
    branches = [(r, c) for r, c in ((R1[p], C1), (R2[p], C2)) if r > 0]
    n = 1 + len(branches)
    a = matrix(n, n)
    a[0, 0] = -(1 / R[p] + gr) / C[p]
    for j, (rb, cb) in enumerate(branches, start=1):
        a[0, 0] -= 1 / (rb * C[p])
        a[0, j] = 1 / (rb * C[p])
        a[j, 0] = 1 / (rb * cb)
        a[j, j] = -1 / (rb * cb)
    return a, n


def node_modes(a, x0):
    """(tau, share of the node voltage) of each mode of x(t) = sum c_i v_i exp(l_i t)."""
    values, vectors = eig(a)
    c = inverse(vectors) * x0
    modes = [(-1 / values[i].real, (vectors[0, i] * c[i]).real) for i in range(a.rows)]
    return sorted(modes, key=lambda m: m[0])


def show(modes, scale=1):
    return ", ".join("tau %s s share %s" % (nstr(t, 10), nstr(s / scale, 10)) for t, s in modes)


print("Release from every capacitor at u0, no branch current: u / u0 = sum share exp(-t / tau)")
for p in range(6):
    a, n = state_matrix(p, 0)
    print("position %d: %s" % (p + 1, show(node_modes(a, matrix([1] * n)))))

# The rectifier's current at zero drive, which the engine takes off so that silence charges nothing.
rest = Vs * log1p(exp(-Vth / Vs)) / Rr
print("Attack from rest at a %s V drive: u / settled = 1 + sum share exp(-t / tau)" % nstr(DRIVE, 4))
for p in range(6):
    a, n = state_matrix(p, 1 / Rr)
    settled = ((DRIVE - Vth) / Rr - rest) / (1 / Rr + 1 / R[p])
    modes = node_modes(a, matrix([-settled] * n))
    print("position %d: settled %s V; %s" % (p + 1, nstr(settled, 12), show(modes, settled)))
