// SPDX-License-Identifier: MIT
// One instrument on GPIB, message by message, over a VISA library.
#include "GpibSession.h"

#include "InstrumentSilent.h"
#include "NumberFormat.h"

namespace {

// Each read takes at most this many bytes. A reply that fills the whole buffer comes back with a
// status other than VI_SUCCESS, so read() counts it as a failed read, though still as an answer.
constexpr ViUInt32 kReadBufferBytes = 200;

} // namespace

GpibSession::GpibSession(VisaLibrary& visa, Messenger& messenger, int timeoutMs)
    : m_visa(visa), m_messenger(messenger), m_timeoutMs(timeoutMs) {}

GpibSession::~GpibSession() {
    // Closes the instrument session first, then the resource manager; close() skips whichever was
    // not opened.
    close();
}

void GpibSession::message(const std::string& text, const std::string& title) {
    m_messenger.showMessage(text, title);
}

void GpibSession::failed(const std::string& text, const std::string& title) {
    // Inside exchange() the failure is kept in the Exchange rather than shown, each further
    // failure on a line of its own, so that the caller can report it in its own message.
    if (m_withheld != nullptr)
        *m_withheld += (m_withheld->empty() ? "" : "\r\n") + text;
    else
        message(text, title);
}

bool GpibSession::open(const std::string& resource) {
    // Both flags are cleared first, so a failure part way leaves close() to release only what this
    // call opened.
    m_resourceManagerOpen = false;
    m_sessionOpen = false;
    m_resourceName = resource;
    m_lastStatus = m_visa.viOpenDefaultRM(&m_resourceManager);
    // A LAN or USB instrument is reached without the VISA library: it may be missing.
    const bool needsVisa = resource.starts_with("GPIB");
    // Only a GPIB resource stops here; any other resource goes on to viOpen after a failed
    // resource manager.
    if (m_lastStatus < 0 && needsVisa) {
        const std::string reason = m_visa.unavailableReason();
        message("Could not open a VISA Resource Manager" + (reason.empty() ? "" : "\r\n" + reason) + "\r\n" +
                    kLanAlternative,
                "Initialize Error");
        return false;
    }
    m_resourceManagerOpen = true;
    m_lastStatus =
        m_visa.viOpen(m_resourceManager, m_resourceName.c_str(), VI_NO_LOCK, 0, &m_instrumentSession);
    if (m_lastStatus != VI_SUCCESS) {
        message(withFailure("Could not open GPIB communications"), "Initialize Error");
        return false;
    }
    m_sessionOpen = true;
    // The time-out is set after the session opened; if it cannot be set, the open session stays
    // open until close().
    m_lastStatus =
        m_visa.viSetAttribute(m_instrumentSession, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(m_timeoutMs));
    if (m_lastStatus != VI_SUCCESS) {
        message("Could not set GPIB timeout", "Initialize Error");
        return false;
    }
    return true;
}

std::string GpibSession::withFailure(const std::string& text) const {
    const std::string failure = m_visa.failureText();
    return failure.empty() ? text : text + "\r\n" + failure;
}

// Each flag is cleared even when its viClose fails, so a second close() does not close the handle
// again; the result is false if either close failed.
bool GpibSession::close() {
    bool result = true;
    if (m_sessionOpen) {
        m_lastStatus = m_visa.viClose(m_instrumentSession);
        result = result && m_lastStatus == VI_SUCCESS;
        m_sessionOpen = false;
    }
    if (m_resourceManagerOpen) {
        m_lastStatus = m_visa.viClose(m_resourceManager);
        result = result && m_lastStatus == VI_SUCCESS;
        m_resourceManagerOpen = false;
    }
    return result;
}

bool GpibSession::clear() {
    // The silence is forgotten even with no open session, so the next failure is shown as a first
    // one.
    m_silent = false;
    if (!m_sessionOpen)
        return false;
    m_lastStatus = m_visa.viClear(m_instrumentSession);
    return m_lastStatus == VI_SUCCESS;
}

// Trace of a poll loop: a read times out (a negative status), so m_silent becomes true and the
// first call returns true, showing the failure; a second time-out finds wasSilent and returns
// false, so it is not shown again. A read whose status is a warning fails but is an answer, so
// m_silent is cleared.
bool GpibSession::noteExchange(bool succeeded, bool isRead) {
    const bool wasSilent = m_silent;
    // An error (a time-out) starts a silence; only an answer ends it, since an instrument that takes
    // commands may still not answer. A warning (a reply that filled the buffer) is a failed read, but
    // an answer.
    if (!succeeded && m_lastStatus < 0)
        m_silent = true;
    else if (isRead)
        m_silent = false;
    return !succeeded && !wasSilent;
}

void GpibSession::instrumentSilent(const std::string& withheld) const {
    // The time-out appears in seconds: 5000 ms reads "5 s".
    throw InstrumentSilent("The instrument did not answer (" + m_resourceName + ", " +
                               formatGeneral(m_timeoutMs / 1000.0) + " s)",
                           withheld);
}

bool GpibSession::write(const std::string& command) {
    bool result = false;
    if (m_sessionOpen) {
        ViUInt32 written = 0;
        m_lastStatus = m_visa.viWrite(m_instrumentSession, reinterpret_cast<const ViByte*>(command.data()),
                                      static_cast<ViUInt32>(command.size()), &written);
        result = m_lastStatus == VI_SUCCESS;
    }
    // The outcome is noted before any throw, so a time-out raised here still starts the silence.
    const bool shown = noteExchange(result, false);
    // With retries on, a timed-out send raises instead of failing, and the message goes with the
    // exception rather than being shown.
    if (!result && m_retryTimeOuts && m_lastStatus == VI_ERROR_TMO)
        throw InstrumentSilent("The instrument did not take a command (" + m_resourceName + ", " + command +
                                   ")",
                               withFailure("Could not send: " + command));
    if (shown)
        failed(withFailure("Could not send: " + command), "Send command Error");
    return result;
}

std::optional<std::string> GpibSession::read() {
    std::optional<std::string> reply;
    if (m_sessionOpen) {
        ViByte buffer[kReadBufferBytes] = {};
        ViUInt32 count = 0;
        m_lastStatus = m_visa.viRead(m_instrumentSession, buffer, kReadBufferBytes, &count);
        // Anything but plain success is a failure, a reply that filled the whole buffer included.
        if (m_lastStatus == VI_SUCCESS) {
            reply.emplace();
            // The instrument ends each reply with a line feed, which is not part of the reply.
            if (count > 0 && count <= kReadBufferBytes)
                reply->assign(reinterpret_cast<const char*>(buffer), count - 1);
        }
    }
    if (noteExchange(reply.has_value(), true))
        failed(withFailure("Could not get results"), "Query Error");
    return reply;
}

GpibSession::Exchange GpibSession::exchange(const std::string& command) {
    Exchange x;
    // failed() stores into x.failure for as long as this pointer is set. It is reset on the normal
    // path and before rethrowing, so that failures outside an exchange are shown again.
    m_withheld = &x.failure;
    try {
        x.sent = write(command);
        if (x.sent)
            x.reply = read();
    } catch (...) {
        m_withheld = nullptr;
        throw;
    }
    m_withheld = nullptr;
    return x;
}

std::string GpibSession::replyOf(const Exchange& x) {
    // Only the first failure of a silence carries text, so a repeated time-out raises with an
    // empty withheld message.
    if (!x.reply && m_silent)
        instrumentSilent(x.failure);
    // A failure that is no silence is shown as it comes.
    if (!x.failure.empty())
        message(x.failure, "Query Error");
    return x.reply.value_or(std::string());
}

std::optional<std::string> GpibSession::query(const std::string& command) {
    const Exchange x = exchange(command);
    if (x.sent)
        return replyOf(x);
    // A send that failed is shown here. During a silence the failure is empty and nothing is
    // shown.
    if (!x.failure.empty())
        message(x.failure, "Send command Error");
    return std::nullopt;
}

std::string GpibSession::poll(const std::string& command) {
    const Exchange x = exchange(command);
    // Unlike query(), this raises whether or not time-outs are retried.
    if (!x.sent)
        throw InstrumentSilent(
            "The instrument did not take a command (" + m_resourceName + ", " + command + ")", x.failure);
    return replyOf(x);
}
