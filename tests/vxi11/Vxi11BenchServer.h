// SPDX-License-Identifier: MIT
// A VXI-11 server in front of a VISA library, for the tests: it serves the simulated bench as a LAN-GPIB
// gateway would, so that a VXI-11 client such as liblxi talks to a real ONC RPC server. The link name
// "gpib0,N" reaches the instrument at GPIB address N, "inst0" the one at 17.
#pragma once

#include "Visa.h"

#include <memory>

class Vxi11BenchServer {
public:
    explicit Vxi11BenchServer(VisaLibrary& visa);
    ~Vxi11BenchServer(); // stops
    Vxi11BenchServer(const Vxi11BenchServer&) = delete;
    Vxi11BenchServer& operator=(const Vxi11BenchServer&) = delete;

    // Serves the core channel on an ephemeral TCP port of 127.0.0.1 from a background thread, and makes
    // the portmapper on 127.0.0.1 name that port (see Vxi11BenchServer.cpp). Waits while another
    // process's server holds the portmapper; throws std::runtime_error when the portmapper cannot be
    // had, std::logic_error when another server of this process still serves. While the server runs,
    // only its thread uses the VISA library.
    void start();
    // Closes every link and connection and gives the portmapper back; the VISA library is the
    // caller's again. Does nothing when the server is not running.
    void stop();

    // The core channel's port; 0 before start().
    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
