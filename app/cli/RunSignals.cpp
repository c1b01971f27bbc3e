// SPDX-License-Identifier: MIT
// Ctrl-C and requests to end the program while a command measures.
#include "RunSignals.h"

#include <cstring>
#include <unistd.h>

namespace {

// A signal handler can do no more than count, so these values live outside the program state.
volatile std::sig_atomic_t interruptCount = 0;
volatile std::sig_atomic_t endWasRequested = 0;

// Said at once, from the handler itself (write is safe there), so that an interrupt during a long wait
// on the instrument is seen to have been taken. The command says what the first one means.
constexpr char kAbortNote[] = "Interrupted again: the run is abandoned\n";
const char* firstNoteText = nullptr;
size_t firstNoteSize = 0;

extern "C" void countInterrupt(int) {
    interruptCount = interruptCount + 1;
    if (interruptCount == 1)
        static_cast<void>(::write(STDERR_FILENO, firstNoteText, firstNoteSize));
    else if (interruptCount == 2)
        static_cast<void>(::write(STDERR_FILENO, kAbortNote, sizeof kAbortNote - 1));
}

extern "C" void abandonRun(int) {
    interruptCount = 2;
    endWasRequested = 1;
}

void take(int signal, void (*handler)(int), struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &previous);
}

} // namespace

RunSignals::RunSignals(const char* firstNote) {
    firstNoteText = firstNote;
    firstNoteSize = std::strlen(firstNote);
    interruptCount = 0;
    endWasRequested = 0;
    take(SIGINT, countInterrupt, m_int);
    take(SIGTERM, abandonRun, m_term);
    take(SIGHUP, abandonRun, m_hup);
}

RunSignals::~RunSignals() {
    ::sigaction(SIGINT, &m_int, nullptr);
    ::sigaction(SIGTERM, &m_term, nullptr);
    ::sigaction(SIGHUP, &m_hup, nullptr);
}

int RunSignals::interrupts() {
    return interruptCount;
}

bool RunSignals::endRequested() {
    return endWasRequested != 0;
}

void abortIfInterruptedTwice() {
    if (interruptCount >= 2)
        throw RunAborted{};
}
