// SPDX-License-Identifier: MIT
// The exact Gaussian tail and its inverse, for the exact fit of a dual-Dirac eye.
#pragma once

// The chance that a standard normal variable exceeds `q`: erfc(q / sqrt 2) / 2.
double gaussianTail(double q);

// The `q` whose tail is `p`, for p strictly between 0 and 1, to within a few units in the last place.
// Throws std::domain_error for any other p (NaN included).
double gaussianTailInverse(double p);
