// SPDX-License-Identifier: MIT
// Counting noise as a bootstrap resamples it: the errors of a fixed number of bits (Poisson) and the bits
// a fixed number of errors takes (Gamma), each at the midpoints of equal slices of probability, so that
// n resamples see a reading's law exactly once per slice rather than by chance.
#pragma once

#include <vector>

// The Poisson law of `mean` at probabilities (m + 0.5) / n for m = 0 ... n - 1, ascending: whole counts
// of 0 or more. Bounded in time for any mean: a mean above about a billion, where summing the law term by
// term would be slow, takes the normal law the Poisson law approaches, rounded and kept at zero or above.
std::vector<double> poissonQuantiles(double mean, int n);

// The Gamma law of `shape` (> 0) and scale 1 at the same probabilities, ascending: the time, in units of
// the mean time between errors, until the shape-th error of a Poisson stream.
std::vector<double> gammaQuantiles(double shape, int n);
