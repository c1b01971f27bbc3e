// SPDX-License-Identifier: MIT
// The physics of a data eye: deterministic jitter of a chosen shape plus Gaussian random jitter on every
// transition, giving the exact BER at any sampling delay.
#pragma once

// How the deterministic jitter spreads a crossing: two lines DJ apart (dual-Dirac), a sinusoid of DJ
// peak to peak (the arcsine distribution of its offset), or evenly over the DJ.
enum class DjShape { DualDirac, Sine, Uniform };

struct EyeParameters {
    double dataRateHz = 10e9; // bits per second
    // Enough random jitter that a run with the default setup gets several points on each edge.
    double rjSigmaPS = 2.0;         // random jitter, one sigma, ps
    double djPS = 15.0;             // deterministic jitter, peak to peak, ps, whatever its shape
    double eyeCenterPS = 0.0;       // instrument delay at the centre of the eye, ps
    double transitionDensity = 0.5; // share of bits that are transitions, at both edges unless set below
    DjShape djShape = DjShape::DualDirac;
    // The share at the eye's left and right edge when they differ; negative: transitionDensity.
    double leftDensity = -1;
    double rightDensity = -1;
};

class EyeModel {
public:
    explicit EyeModel(const EyeParameters& p) : m_p(p) {}

    const EyeParameters& parameters() const { return m_p; }
    double bitPeriodPS() const { return 1e12 / m_p.dataRateHz; }
    double leftDensity() const { return m_p.leftDensity >= 0 ? m_p.leftDensity : m_p.transitionDensity; }
    double rightDensity() const { return m_p.rightDensity >= 0 ? m_p.rightDensity : m_p.transitionDensity; }

    // BER when sampling at `delayPS`: the chance that a transition falls on the wrong side of the
    // sampling instant, summed over the two crossings around it. The eye repeats every bit period.
    double berAt(double delayPS) const;

    // The chance that one transition of a crossing lands `distancePS` or more past the crossing's centre
    // towards the sampling instant: the DJ shape convolved with the Gaussian, to about 1e-10 relative.
    double crossingTail(double distancePS) const;

    // Distance (ps) from the eye centre to where the BER rises to `threshold` on the right (side +1) or
    // the left (side -1), found by bisection.
    double edgeDistanceAt(double threshold, int side) const;
    // The same on the right; for an eye with equal edges the eye width at that BER is twice this.
    double halfWidthAt(double threshold) const { return edgeDistanceAt(threshold, +1); }
    // The eye width (ps) at `threshold`.
    double eyeWidthAt(double threshold) const;

private:
    EyeParameters m_p;
};
