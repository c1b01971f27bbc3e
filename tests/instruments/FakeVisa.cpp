// SPDX-License-Identifier: MIT
// A stand-in for a vendor's VISA library with the standard C entry points, for testing the run-time
// binding. It answers *IDN? and keeps a log of calls that the test reads through fakeVisaLog.
#include "Visa.h"

#include <cstdio>
#include <cstring>
#include <string>

// Makes each entry point unmangled and exported, so a run-time lookup by its plain C name finds it
// in the built library.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {
// Every call appends one "name arguments;" entry here, in call order; fakeVisaLog hands the whole
// text back.
std::string g_log;
// Reply queued by the last write and handed out by the next read; empty means the next read times
// out.
std::string g_pending;
ViStatus g_openRMStatus = VI_SUCCESS;
} // namespace

// Clears the log and any queued reply, and sets what the next viOpenDefaultRM reports, so a test
// can make the manager open fail.
FAKE_API void fakeVisaReset(ViStatus openRMStatus) {
    g_log.clear();
    g_pending.clear();
    g_openRMStatus = openRMStatus;
}

// The pointer is only good until the next call appends to the log, so copy the text before making
// more calls.
FAKE_API const char* fakeVisaLog() {
    return g_log.c_str();
}

FAKE_API ViStatus viOpenDefaultRM(ViSession* rm) {
    g_log += "openRM;";
    *rm = 7;
    return g_openRMStatus;
}

FAKE_API ViStatus viOpen(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi) {
    g_log += "open " + std::to_string(rm) + " " + name + " " + std::to_string(mode) + " " +
             std::to_string(timeout) + ";";
    *vi = 8;
    return VI_SUCCESS;
}

FAKE_API ViStatus viSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value) {
    char text[80];
    // The attribute is printed in upper-case hex and the value in decimal; snprintf cuts the entry
    // at 80 bytes rather than overrunning the buffer.
    std::snprintf(text, sizeof text, "attr %u %X %llu;", vi, attribute,
                  static_cast<unsigned long long>(value));
    g_log += text;
    return VI_SUCCESS;
}

FAKE_API ViStatus viWrite(ViSession vi, const ViByte* buffer, ViUInt32 count, ViUInt32* written) {
    const std::string command(reinterpret_cast<const char*>(buffer), count);
    g_log += "write " + std::to_string(vi) + " " + command + ";";
    // Only the exact bytes "*IDN?" queue the identity reply; any other command, even "*IDN?\n",
    // clears it, so the read after it times out.
    g_pending = command == "*IDN?" ? "Corvane Technologies, QX460,FAKE\n" : "";
    *written = count;
    return VI_SUCCESS;
}

FAKE_API ViStatus viRead(ViSession vi, ViByte* buffer, ViUInt32 count, ViUInt32* read) {
    g_log += "read " + std::to_string(vi) + " " + std::to_string(count) + ";";
    // Nothing queued behaves like a silent instrument: zero bytes and a time-out status.
    if (g_pending.empty()) {
        *read = 0;
        return VI_ERROR_TMO;
    }
    // A reply longer than count is cut to count bytes, and the clear below drops the rest instead
    // of keeping it for the next read.
    const size_t n = std::min<size_t>(count, g_pending.size());
    std::memcpy(buffer, g_pending.data(), n);
    *read = static_cast<ViUInt32>(n);
    g_pending.clear();
    return VI_SUCCESS;
}

FAKE_API ViStatus viClose(ViObject vi) {
    g_log += "close " + std::to_string(vi) + ";";
    return VI_SUCCESS;
}
