// SPDX-License-Identifier: MIT
// Run-time binding to the Kelvane numeric library.
#include "KelvaneLibrary.h"

#include "ExecutableFolder.h"

#include <dlfcn.h>

namespace {

// Turns an address from dlsym into the function pointer type a wrapper declares; a call through it
// is only correct when F matches the signature of the library's own routine.
template <typename F> F as(void* p) {
    return reinterpret_cast<F>(p);
}

} // namespace

KelvaneLibrary::KelvaneLibrary(std::string fileName) : m_fileName(std::move(fileName)) {}

// The handle is closed only if some call loaded it; the cached function addresses point into the
// library and cannot be called after this.
KelvaneLibrary::~KelvaneLibrary() {
    if (m_handle != nullptr)
        ::dlclose(m_handle);
}

// Loads the library at most once and keeps the handle; in the shown code only function() calls it,
// under m_loading, which keeps two threads from loading it at once.
void* KelvaneLibrary::handle() {
    if (m_handle != nullptr)
        return m_handle;
    // A bare name is tried beside the executable first, e.g. "libKelvane.so" becomes
    // "<folder>/libKelvane.so"; a name with a slash skips this and goes to dlopen as given.
    if (m_fileName.find('/') == std::string::npos) {
        const std::string folder = executableFolder();
        if (!folder.empty())
            m_handle = ::dlopen((folder + "/" + m_fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Falls back to the dynamic loader's own search when the folder is unknown or holds no such
    // file.
    if (m_handle == nullptr)
        m_handle = ::dlopen(m_fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        // The loader's text for the failed dlopen is added to the message when there is one.
        const char* error = ::dlerror();
        throw KelvaneUnavailable("Cannot load the numeric library " + m_fileName +
                                 (error != nullptr ? std::string(": ") + error : std::string()));
    }
    return m_handle;
}

// The acquire load pairs with the release store below, so a thread that sees an address can call
// it without taking the lock; threads that miss take the lock and each looks the name up, storing
// the same address.
void* KelvaneLibrary::function(const char* name, Cache& cache) {
    if (void* found = cache.load(std::memory_order_acquire); found != nullptr)
        return found;
    const std::lock_guard lock(m_loading);
    void* library = handle();
    ::dlerror();
    void* found = ::dlsym(library, name);
    // A null address is taken as a missing function, and the message names both the file and the
    // function.
    if (found == nullptr)
        throw KelvaneUnavailable("The numeric library " + m_fileName + " has no function " + name);
    cache.store(found, std::memory_order_release);
    return found;
}

// Each wrapper resolves its symbol through its own cache member on its first call, then calls
// straight through the kept address.
double KelvaneLibrary::MinBERPerHeartbeat(int32_t errors, double rate, double time) {
    using F = double (*)(int32_t, double, double);
    return as<F>(function("MinBERPerHeartbeat", m_minBERPerHeartbeat))(errors, rate, time);
}

double KelvaneLibrary::InverseERF(double ber) {
    using F = double (*)(double);
    return as<F>(function("InverseERF", m_inverseERF))(ber);
}

int32_t KelvaneLibrary::LinearRegressionSafeArray(int32_t n, double* intercept, double* slope, double* r2,
                                                  const double* x, const double* y) {
    using F = int32_t (*)(int32_t, double*, double*, double*, const double*, const double*);
    return as<F>(function("LinearRegressionSafeArray", m_linearRegressionSafeArray))(n, intercept, slope, r2,
                                                                                     x, y);
}

double KelvaneLibrary::NormPdf(double x, double mean, double sigma) {
    using F = double (*)(double, double, double);
    return as<F>(function("NormPdf", m_normPdf))(x, mean, sigma);
}

double KelvaneLibrary::OptimumYIntersection(double x, double q) {
    using F = double (*)(double, double);
    return as<F>(function("OptimumYIntersection", m_optimumYIntersection))(x, q);
}

double KelvaneLibrary::LinearInterpolateX(double y, double x1, double y1, double x2, double y2) {
    using F = double (*)(double, double, double, double, double);
    return as<F>(function("LinearInterpolateX", m_linearInterpolateX))(y, x1, y1, x2, y2);
}
