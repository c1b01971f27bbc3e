// SPDX-License-Identifier: MIT
// Kelvane: stateless numeric routines for BER statistics and straight-line fits.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#if defined(KELVANE_BUILDING)
#define KELVANE_API __attribute__((visibility("default")))
#else
#define KELVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One point of a regression: x first, then y; records are contiguous. */
typedef struct RegressionPoint {
    double x;
    double y;
} RegressionPoint;

/* Lowest BER that `errors` errors can show in `time` seconds at `rate` bits per second, rounded up to a
   power of ten; 0.0 when rate x time is not positive. */
KELVANE_API double MinBERPerHeartbeat(int32_t errors, double rate, double time);

/* Gaussian tail quantile Q (standard deviations) at which the one-sided tail equals `ber`. */
KELVANE_API double InverseERF(double ber);

/* Least-squares line through (x[i], y[i]) for the first n elements of each array.
   Returns 1 on success, -1 on failure. */
KELVANE_API int32_t LinearRegressionSafeArray(int32_t n, double* intercept, double* slope, double* r2,
                                              const double* x, const double* y);

/* Least-squares line y = intercept + slope * x over n points; true on success. */
KELVANE_API bool LinearRegression(int32_t n, double* intercept, double* slope, double* r2,
                                  const RegressionPoint* points);

/* Sum over the first n points of x (kind 0), y (1), x*y (2), x^2 (3) or y^2 (4). */
KELVANE_API double SummationFunctions(const RegressionPoint* points, int32_t n, uint32_t kind);

/* Gaussian tail probability (a BER) at delay x of an edge with this mean and sigma. */
KELVANE_API double NormPdf(double x, double mean, double sigma);

/* Delay at which an edge with this mean and sigma has the tail probability y. */
KELVANE_API double NormPdfForX(double y, double mean, double sigma);

/* Gaussian tail probability at q standard deviations; x is not used. */
KELVANE_API double OptimumYIntersection(double x, double q);

/* x at which the line through (x1, y1) and (x2, y2) reaches y; -99999.0 for a flat line. */
KELVANE_API double LinearInterpolateX(double y, double x1, double y1, double x2, double y2);

/* Always 42. */
KELVANE_API int32_t fnKelvane(void);

KELVANE_API extern int32_t nKelvane;

#ifdef __cplusplus
}

/* Kept for the library's interface; holds nothing. */
class KELVANE_API CKelvane {
public:
    CKelvane();
    CKelvane& operator=(const CKelvane& other);
};
#endif
