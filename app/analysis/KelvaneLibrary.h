// SPDX-License-Identifier: MIT
// Run-time binding to the Kelvane numeric library: loaded by name at the first call, each function
// looked up on its own first call and kept.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A missing library or function; the description names the file or the function.
class KelvaneUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KelvaneLibrary {
public:
    // `fileName` is looked for in the executable's own folder first, then by the dynamic loader's search
    // path. A name with a slash is used as it stands.
    explicit KelvaneLibrary(std::string fileName = "libKelvane.so");
    ~KelvaneLibrary();
    KelvaneLibrary(const KelvaneLibrary&) = delete;
    KelvaneLibrary& operator=(const KelvaneLibrary&) = delete;

    // The library's routines; each throws KelvaneUnavailable when it cannot be reached.
    double MinBERPerHeartbeat(int32_t errors, double rate, double time);
    double InverseERF(double ber);
    int32_t LinearRegressionSafeArray(int32_t n, double* intercept, double* slope, double* r2,
                                      const double* x, const double* y);
    double NormPdf(double x, double mean, double sigma);
    double OptimumYIntersection(double x, double q);
    double LinearInterpolateX(double y, double x1, double y1, double x2, double y2);

private:
    void* function(const char* name, void*& cache);
    void* handle();

    std::string m_fileName;
    void* m_handle = nullptr;
    void* m_minBERPerHeartbeat = nullptr;
    void* m_inverseERF = nullptr;
    void* m_linearRegressionSafeArray = nullptr;
    void* m_normPdf = nullptr;
    void* m_optimumYIntersection = nullptr;
    void* m_linearInterpolateX = nullptr;
};
