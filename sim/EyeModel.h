// SPDX-License-Identifier: MIT
// The physics of a data eye: dual-Dirac deterministic jitter plus Gaussian random jitter on every
// transition, giving the exact BER at any sampling delay.
#pragma once

struct EyeParameters {
    double dataRateHz = 10e9; // bits per second
    // Enough random jitter that a run with the default setup gets several points on each edge.
    double rjSigmaPS = 2.0;         // random jitter, one sigma, ps
    double djPS = 15.0;             // dual-Dirac deterministic jitter, peak to peak, ps
    double eyeCenterPS = 0.0;       // instrument delay at the centre of the eye, ps
    double transitionDensity = 0.5; // share of bits that are transitions
};

class EyeModel {
public:
    explicit EyeModel(const EyeParameters& p) : m_p(p) {}

    const EyeParameters& parameters() const { return m_p; }
    double bitPeriodPS() const { return 1e12 / m_p.dataRateHz; }

    // BER when sampling at `delayPS`: the chance that a transition falls on the wrong side of the
    // sampling instant, summed over the two crossings around it. The eye repeats every bit period.
    double berAt(double delayPS) const;

    // Distance (ps) from the eye centre to where the BER rises to `threshold` on each side, found by
    // bisection; the eye width at that BER is their sum.
    double halfWidthAt(double threshold) const;

private:
    EyeParameters m_p;
};
