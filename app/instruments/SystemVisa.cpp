// SPDX-License-Identifier: MIT
// The instrument vendors' VISA C library, loaded at run time by name.
#include "SystemVisa.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

// Nothing is loaded here; the first VISA call loads the library.
SystemVisa::SystemVisa(std::string library) : m_library(std::move(library)) {}

SystemVisa::~SystemVisa() {
    if (m_handle != nullptr)
        ::dlclose(m_handle);
}

std::vector<std::string> SystemVisa::defaultLibraryNames() {
    // The names under which the common vendor VISA implementations install on Linux.
    return {"libvisa.so.0", "libvisa.so", "libiovisa.so", "librsvisa.so", "libktvisa32.so"};
}

bool SystemVisa::load() {
    // Loading is attempted once. Later calls return the same outcome, and a failure keeps its
    // loadError.
    if (m_tried)
        return m_handle != nullptr;
    m_tried = true;
    // A configured name is tried alone, without falling back to the usual vendor names.
    const std::vector<std::string> names = m_library.empty() ? defaultLibraryNames() : std::vector{m_library};
    for (const std::string& name : names) {
        // stat() follows symbolic links, so a link to a regular library file passes.
        if (name.find('/') != std::string::npos) {
            struct stat st {};
            const std::string problem = ::stat(name.c_str(), &st) != 0 ? std::strerror(errno)
                                        : !S_ISREG(st.st_mode)         ? "not a regular file"
                                                                       : "";
            if (!problem.empty()) {
                // Errors build up, separated by "; ", so the message lists every name tried.
                m_loadError += (m_loadError.empty() ? "" : "; ") + name + ": " + problem;
                continue;
            }
        }
        // RTLD_NOW resolves every symbol at load time. RTLD_LOCAL keeps the library's symbols from
        // resolving references in libraries loaded later.
        m_handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle != nullptr)
            break;
        const char* error = ::dlerror();
        // dlerror() can return null, in which case the name itself is recorded.
        m_loadError += (m_loadError.empty() ? "" : "; ") + std::string(error != nullptr ? error : name);
    }
    if (m_handle == nullptr)
        return false;

    // Casts dlsym's void pointer to the member's own function pointer type, deduced from the
    // target, and reports whether the symbol was found.
    const auto symbol = [this](const char* name, auto& target) {
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(::dlsym(m_handle, name));
        return target != nullptr;
    };
    // The && chain stops at the first missing symbol, and the library is then unloaded with no
    // function left usable.
    if (!(symbol("viOpenDefaultRM", m_openDefaultRM) && symbol("viOpen", m_open) &&
          symbol("viSetAttribute", m_setAttribute) && symbol("viWrite", m_write) &&
          symbol("viRead", m_read) && symbol("viClose", m_close))) {
        // Replaces the errors gathered from earlier names, since a library did load; the problem
        // now is its symbols.
        m_loadError =
            "the VISA library lacks one of viOpenDefaultRM, viOpen, viSetAttribute, viWrite, viRead, "
            "viClose";
        ::dlclose(m_handle);
        m_handle = nullptr;
        return false;
    }
    // A device clear is no need: without it a time-out is tried again without one.
    symbol("viClear", m_clear);
    // Cleared so unavailableReason() is empty once a library is in use.
    m_loadError.clear();
    return true;
}

// Every call loads on demand, so a library that is absent fails each call without any separate
// setup step.
ViStatus SystemVisa::viOpenDefaultRM(ViSession* resourceManager) {
    return load() ? m_openDefaultRM(resourceManager) : VI_ERROR_SYSTEM_ERROR;
}

ViStatus SystemVisa::viOpen(ViSession resourceManager, const char* resourceName, ViAccessMode mode,
                            ViUInt32 openTimeoutMs, ViSession* session) {
    return load() ? m_open(resourceManager, resourceName, mode, openTimeoutMs, session)
                  : VI_ERROR_SYSTEM_ERROR;
}

ViStatus SystemVisa::viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
    return load() ? m_setAttribute(object, attribute, value) : VI_ERROR_SYSTEM_ERROR;
}

ViStatus SystemVisa::viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) {
    return load() ? m_write(session, buffer, count, written) : VI_ERROR_SYSTEM_ERROR;
}

ViStatus SystemVisa::viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) {
    return load() ? m_read(session, buffer, count, read) : VI_ERROR_SYSTEM_ERROR;
}

ViStatus SystemVisa::viClose(ViObject object) {
    return load() ? m_close(object) : VI_ERROR_SYSTEM_ERROR;
}

ViStatus SystemVisa::viClear(ViSession session) {
    if (!load())
        return VI_ERROR_SYSTEM_ERROR;
    // viClear is the one optional symbol; without it the call reports the operation as
    // unsupported.
    return m_clear != nullptr ? m_clear(session) : VI_ERROR_NSUP_OPER;
}
