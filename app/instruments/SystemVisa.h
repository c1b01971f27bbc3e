// SPDX-License-Identifier: MIT
// The instrument vendors' VISA C library, loaded at run time by name; no build-time dependency.
#pragma once

#include "Visa.h"

#include <string>
#include <vector>

class SystemVisa : public VisaLibrary {
public:
    // `library` names the VISA library to load; empty means the usual names vendors install. A name with
    // a slash is a path, which must lead to a regular file: anything else (a pipe, a device) is refused
    // before it is opened, since opening it could block or have effects of its own.
    explicit SystemVisa(std::string library = {});
    ~SystemVisa() override;
    SystemVisa(const SystemVisa&) = delete;
    SystemVisa& operator=(const SystemVisa&) = delete;

    static std::vector<std::string> defaultLibraryNames();

    // Without a loadable library every call fails with VI_ERROR_SYSTEM_ERROR, as VISA itself would on a
    // machine where it is not installed.
    ViStatus viOpenDefaultRM(ViSession* resourceManager) override;
    ViStatus viOpen(ViSession resourceManager, const char* resourceName, ViAccessMode mode,
                    ViUInt32 openTimeoutMs, ViSession* session) override;
    ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) override;
    ViStatus viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) override;
    ViStatus viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) override;
    ViStatus viClose(ViObject object) override;
    // VI_ERROR_NSUP_OPER from a library without viClear.
    ViStatus viClear(ViSession session) override;

    // Why the library could not be loaded; empty once it is.
    const std::string& loadError() const { return m_loadError; }
    std::string unavailableReason() const override { return m_loadError; }

private:
    bool load();

    std::string m_library;
    std::string m_loadError;
    void* m_handle = nullptr;
    bool m_tried = false;
    ViStatus (*m_openDefaultRM)(ViSession*) = nullptr;
    ViStatus (*m_open)(ViSession, const char*, ViAccessMode, ViUInt32, ViSession*) = nullptr;
    ViStatus (*m_setAttribute)(ViObject, ViAttr, ViAttrState) = nullptr;
    ViStatus (*m_write)(ViSession, const ViByte*, ViUInt32, ViUInt32*) = nullptr;
    ViStatus (*m_read)(ViSession, ViByte*, ViUInt32, ViUInt32*) = nullptr;
    ViStatus (*m_close)(ViObject) = nullptr;
    ViStatus (*m_clear)(ViSession) = nullptr; // optional
};
