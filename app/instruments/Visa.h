// SPDX-License-Identifier: MIT
// The seven VISA calls the GPIB drivers use, with the standard VISA types and status codes, behind one
// interface: the system's VISA library and the simulated bench both implement it.
#pragma once

#include <cstdint>
#include <string>

using ViStatus = int32_t;
using ViUInt32 = uint32_t;
using ViSession = ViUInt32;
using ViObject = ViUInt32;
using ViAttr = ViUInt32;
using ViAccessMode = ViUInt32;
using ViAttrState = uint64_t; // 64 bits wide on 64-bit Linux
using ViByte = unsigned char;

inline constexpr ViStatus VI_SUCCESS = 0;
inline constexpr ViStatus VI_SUCCESS_MAX_CNT = 0x3FFF0006;
inline constexpr ViStatus VI_ERROR_SYSTEM_ERROR = static_cast<ViStatus>(0xBFFF0000u);
inline constexpr ViStatus VI_ERROR_INV_OBJECT = static_cast<ViStatus>(0xBFFF000Eu);
inline constexpr ViStatus VI_ERROR_RSRC_NFOUND = static_cast<ViStatus>(0xBFFF0011u);
inline constexpr ViStatus VI_ERROR_INV_RSRC_NAME = static_cast<ViStatus>(0xBFFF0012u);
inline constexpr ViStatus VI_ERROR_TMO = static_cast<ViStatus>(0xBFFF0015u);
inline constexpr ViStatus VI_ERROR_NLISTENERS = static_cast<ViStatus>(0xBFFF005Fu);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR = static_cast<ViStatus>(0xBFFF001Du);
inline constexpr ViStatus VI_ERROR_NSUP_OPER = static_cast<ViStatus>(0xBFFF0067u);
inline constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001Au;
inline constexpr ViAccessMode VI_NO_LOCK = 0;

class VisaLibrary {
public:
    virtual ~VisaLibrary() = default;
    virtual ViStatus viOpenDefaultRM(ViSession* resourceManager) = 0;
    virtual ViStatus viOpen(ViSession resourceManager, const char* resourceName, ViAccessMode mode,
                            ViUInt32 openTimeoutMs, ViSession* session) = 0;
    virtual ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) = 0;
    virtual ViStatus viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) = 0;
    // Reads up to `count` bytes; VI_SUCCESS when a message ended (END) within them, VI_SUCCESS_MAX_CNT
    // when the buffer filled first.
    virtual ViStatus viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) = 0;
    virtual ViStatus viClose(ViObject object) = 0;
    // A device clear: the instrument drops what it has not yet sent or done of its messages, and the
    // session its unread reply. Libraries that cannot clear answer VI_ERROR_NSUP_OPER.
    virtual ViStatus viClear(ViSession session) {
        (void)session;
        return VI_ERROR_NSUP_OPER;
    }
    // Why the library cannot be used at all, when that is known (a library that could not be loaded);
    // empty otherwise.
    virtual std::string unavailableReason() const { return {}; }
    // What made the last call fail, in words that name the instrument's place and the reason (a host,
    // its port and the system's error text); empty when the library gives nothing beyond its status.
    virtual std::string failureText() const { return {}; }
};
