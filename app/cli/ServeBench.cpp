// SPDX-License-Identifier: MIT
// The simulated bench served until the user ends it.
#include "ServeBench.h"

#include "BenchServer.h"
#include "Bus.h"
#include "TerminalText.h"

#include <csignal>
#include <exception>
#include <memory>
#include <ostream>

namespace {

// Written only by the handler and read by the serve loop's predicate. A volatile sig_atomic_t is
// the type a handler may write.
volatile std::sig_atomic_t endRequested = 0;

extern "C" void requestEnd(int) {
    endRequested = 1;
}

} // namespace

// Returns 2 when the bench or the server cannot be made, and 0 once serving ends.
int runServeBench(const std::string& benchFile, int firstPort, double speed, std::ostream& out,
                  std::ostream& err) {
    std::unique_ptr<Bus> bus;
    std::unique_ptr<BenchServer> server;
    try {
        bus = std::make_unique<Bus>("sim", benchFile);
        server = std::make_unique<BenchServer>(*bus->bench(), firstPort, speed);
    } catch (const std::exception& e) {
        err << terminalSafe(e.what()) << '\n';
        return 2;
    }
    for (const ServedInstrument& i : server->instruments())
        out << i.model << " at GPIB address " << i.address << ": " << i.resource() << '\n';
    // std::endl flushes, so the line shows before serve blocks.
    out << "Serving; Ctrl-C ends it" << std::endl;
    struct sigaction action {};
    action.sa_handler = requestEnd;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    // The handlers are set only after setup, so a Ctrl-C during setup keeps its previous effect.
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    // A write to a closed connection then fails instead of ending the process. This handling is
    // not restored afterwards.
    signal(SIGPIPE, SIG_IGN);
    server->serve([] { return endRequested != 0; });
    // The previous handling comes back once serve returns.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return 0;
}
