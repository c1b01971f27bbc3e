// SPDX-License-Identifier: MIT
// Ctrl-C and requests to end the program while a command measures.
#include "RunSignals.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace {

// A signal handler can do no more than count, so these values live outside the program state. Atomic, and
// free of locks so that a handler may touch them: the run reads them on its session's thread too.
std::atomic<int> interruptCount{0};
std::atomic<bool> endWasRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Said at once, from the handler itself (write is safe there), so that an interrupt during a long wait
// on the instrument is seen to have been taken. The command says what the first one means.
constexpr char kAbortNote[] = "Interrupted again: the run is abandoned\n";
const char* firstNoteText = nullptr;
size_t firstNoteSize = 0;

extern "C" void countInterrupt(int) {
    const int count = interruptCount.fetch_add(1) + 1;
    if (count == 1)
        static_cast<void>(::write(STDERR_FILENO, firstNoteText, firstNoteSize));
    else if (count == 2)
        static_cast<void>(::write(STDERR_FILENO, kAbortNote, sizeof kAbortNote - 1));
}

extern "C" void abandonRun(int) {
    interruptCount = 2;
    endWasRequested = true;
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
    endWasRequested = false;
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
    return endWasRequested;
}

void abortIfInterruptedTwice() {
    if (interruptCount >= 2)
        throw RunAborted{};
}
