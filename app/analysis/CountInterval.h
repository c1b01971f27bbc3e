// SPDX-License-Identifier: MIT
// The exact 95 % interval of a BER read from counted errors: how far the ratio a reading gave may lie
// from the eye's own, by counting noise alone.
#pragma once

// The 95 % interval of one reading's BER (plain ratios). A reading that counted no error has only an
// upper bound: `low` is 0 and `upperBoundOnly` is set.
struct BerInterval {
    double low = 0;
    double high = 0;
    bool upperBoundOnly = false;
};

// The p-quantile (0 < p < 1) of the Gamma law of shape `shape` (> 0) and scale 1: the x at which the
// regularised lower incomplete gamma function P(shape, x) reaches p.
double gammaQuantile(double p, double shape);

// The Garwood (chi-square) 95 % interval of a BER from `errors` counted in `bits` compared: the
// 2.5 % quantile of Gamma(errors) and the 97.5 % quantile of Gamma(errors + 1), each over the bits.
// For no error, the one-sided 95 % upper bound -ln(0.05) / bits (about 2.996 / bits). No interval
// (both 0) for bits that are not above 0.
BerInterval berInterval(double errors, double bits);

// Whether `errors` counted in `bits` prove the BER below `ber` at 95 % confidence: the one-sided 95 %
// upper bound, the 95 % quantile of Gamma(errors + 1) over the bits, is below it. With no error that takes
// more than -ln(0.05) / ber (about 2.996 / ber) bits.
bool provenBelow(double errors, double bits, double ber);

// The digamma function, the derivative of ln Gamma, for x > 0.
double digamma(double x);

// What a gated reading (`errors` errors fixed, the bits random) says of the eye's BER on the logarithmic
// scale the fits weigh it on: its ratio reads high by ln(errors) - digamma(errors), about 1 / (2 errors),
// on average; this factor (below 1) takes that off.
double gatedReadingCorrection(double errors);
