// SPDX-License-Identifier: MIT
// ln |Gamma(x)| that is safe to call from several threads at once.
#pragma once

// ln |Gamma(x)|, as std::lgamma gives it, but with the sign of Gamma(x) kept in a local: std::lgamma
// writes it to one process-wide variable, which sessions measuring on other threads would race for.
double logGamma(double x);
