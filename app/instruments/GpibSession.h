// SPDX-License-Identifier: MIT
// One instrument on GPIB, message by message: open, write, read, query, close, with the time-out and
// the transport's status kept inside. The drivers speak to their instrument only through it.
#pragma once

#include "Messenger.h"
#include "Visa.h"

#include <optional>
#include <string>

// Said when the VISA library a GPIB resource needs cannot be had.
inline constexpr const char* kLanAlternative =
    "An instrument on a LAN needs none: TCPIP0::HOST::gpib0,ADDRESS::INSTR through a LAN-GPIB gateway, or "
    "TCPIP0::HOST::5025::SOCKET.";

class GpibSession {
public:
    // `timeoutMs`: the I/O time-out open() sets for every exchange, ms.
    GpibSession(VisaLibrary& visa, Messenger& messenger, int timeoutMs = 5000);
    // Closes whatever is still open.
    ~GpibSession();
    GpibSession(const GpibSession&) = delete;
    GpibSession& operator=(const GpibSession&) = delete;

    // Opens the bus, then the instrument at `resource` ("GPIB0::17::INSTR", or a LAN or USB resource the
    // VISA library routes), and sets the session's time-out. A failure shows its message ("Initialize
    // Error") and returns false; what did open stays open until close().
    bool open(const std::string& resource);
    // Closes the instrument, then the bus; true when whatever was open closed.
    bool close();

    // Sends one command. False when it could not be sent; one whose sending timed out raises
    // InstrumentSilent instead while time-outs are retried (retryTimeOuts).
    bool write(const std::string& command);
    // Whether a command whose sending times out raises InstrumentSilent, as an unanswered read does, so
    // that the operation is tried again; off, the operation fails as it says.
    void retryTimeOuts(bool on) { m_retryTimeOuts = on; }
    // The next reply, without the line feed that ends it; none when it could not be read.
    std::optional<std::string> read();
    // One command and its reply, what failed not yet shown.
    struct Exchange {
        bool sent = false;
        std::optional<std::string> reply; // none when it could not be read
        std::string failure;              // the message a failure would have shown, empty without one
    };
    // Sends `command`, then reads its reply if it was sent; shows nothing, so that the caller can show
    // the failure in its own message.
    Exchange exchange(const std::string& command);
    // Sends `command`, then reads its reply. None when the command could not be sent; otherwise the
    // reply, empty when it could not be read. A read that timed out raises InstrumentSilent, which carries
    // the read's message rather than showing it: the caller cannot go on without the answer, and reports
    // the one fault in one message.
    std::optional<std::string> query(const std::string& command);
    // One query of a polling loop: a command that cannot be sent raises InstrumentSilent as an unanswered
    // read does, so that a loop never polls a silent instrument until its tries run out.
    std::string poll(const std::string& command);

    // Clears the instrument after a time-out (a device clear, or a new connection where the transport
    // has none) and forgets the silence, so that the next exchange fails, if it does, as a first one
    // would. True when it was cleared.
    bool clear();

    // Where the instrument is: "GPIB0::17::INSTR", "TCPIP0::bench::5025::SOCKET".
    const std::string& resourceName() const { return m_resourceName; }

private:
    // Notes the outcome of one write or read; returns whether its failure is to be shown. A silent
    // instrument is reported once, not at every try.
    bool noteExchange(bool succeeded, bool isRead);
    [[noreturn]] void instrumentSilent(const std::string& withheld) const;
    // The reply of a sent command, empty when it could not be read: a silent instrument raises
    // InstrumentSilent, any other failure is shown.
    std::string replyOf(const Exchange& x);
    // `text`, and on a line of its own what the library says made the last call fail.
    std::string withFailure(const std::string& text) const;
    void message(const std::string& text, const std::string& title);
    // A failure of a write or read: shown, or kept in m_withheld during an exchange.
    void failed(const std::string& text, const std::string& title);

    VisaLibrary& m_visa;
    Messenger& m_messenger;
    std::string m_resourceName;
    bool m_resourceManagerOpen = false;
    bool m_sessionOpen = false;
    ViStatus m_lastStatus = VI_SUCCESS;
    ViSession m_resourceManager = 0;
    ViSession m_instrumentSession = 0;
    int m_timeoutMs;
    bool m_silent = false;             // an exchange failed with an error, and no answer came since
    std::string* m_withheld = nullptr; // where an exchange keeps the failures it does not show
    bool m_retryTimeOuts = false;
};
