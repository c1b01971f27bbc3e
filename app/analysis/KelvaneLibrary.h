// SPDX-License-Identifier: MIT
// Run-time binding to the Kelvane numeric library: loaded by name at the first call, each function
// looked up on its own first call and kept. Sessions on several threads may share one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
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
    using Cache = std::atomic<void*>;
    void* function(const char* name, Cache& cache);
    void* handle();

    std::string m_fileName;
    // Loading and looking up happen once, under the lock; a function found is read without it.
    std::mutex m_loading;
    void* m_handle = nullptr;
    Cache m_minBERPerHeartbeat{nullptr};
    Cache m_inverseERF{nullptr};
    Cache m_linearRegressionSafeArray{nullptr};
    Cache m_normPdf{nullptr};
    Cache m_optimumYIntersection{nullptr};
    Cache m_linearInterpolateX{nullptr};
};
