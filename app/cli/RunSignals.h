// SPDX-License-Identifier: MIT
// Ctrl-C and requests to end the program while a command measures: counted, so that the run decides
// at its next safe point what they mean.
#pragma once

#include <csignal>

// While it exists: interrupts (SIGINT) are counted, and a request to end the program (SIGTERM, SIGHUP)
// counts as a second interrupt, so that a run in progress is abandoned and its log still written. The
// previous handling comes back afterwards. Creating one starts the count from zero. `firstNote`, a text
// that lives as long as the program, is said at the first interrupt.
class RunSignals {
public:
    explicit RunSignals(const char* firstNote);
    ~RunSignals();
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

    // Interrupts received since the latest RunSignals was made; 2 after a request to end the program.
    static int interrupts();
    // Whether the count reached 2 by a request to end the program rather than by a second interrupt.
    static bool endRequested();

private:
    struct sigaction m_int {};
    struct sigaction m_term {};
    struct sigaction m_hup {};
};

// The second interrupt: the run is abandoned where it stands. Not a std::exception, so that no handler
// of a failure inside the run takes it for one.
struct RunAborted {};

// Throws RunAborted once two interrupts came.
void abortIfInterruptedTwice();
