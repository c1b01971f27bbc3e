// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a measurement log, read and analysed the way "Read From File" does, then
// refitted at another extrapolation limit. Sanitizers turn any undefined behaviour into a finding.
#include "BathtubActions.h"
#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "FitResults.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"
#include "Messenger.h"
#include "PageIndicators.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class NullMessenger : public Messenger {
public:
    void showMessage(const std::string&, const std::string&) override {}
};

// The input goes into an in-memory file, so the reader is fuzzed through its own path handling.
int memoryFile() {
    static const int fd = ::memfd_create("quindle-fuzz-log", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memoryFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    static KelvaneLibrary kelvane;
    NullMessenger messenger;
    NoPageIndicators indicators;
    auto record = std::make_unique<MeasurementRecord>();
    FitResults fit;
    BathtubChartModel chart;
    BathtubFit bathtubFit(*record, fit, chart, kelvane, messenger, indicators);
    BathtubActions actions(*record, fit, chart, bathtubFit, messenger);
    actions.initializeValues();
    actions.analyzeLogFile(path);
    actions.pickExtrapolationLimit(size > 0 ? data[0] % 12 : 0);
    return 0;
}
