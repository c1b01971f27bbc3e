// SPDX-License-Identifier: MIT
// The simulated bench served over TCP: each instrument answers raw SCPI on a port of its own, as a LAN
// instrument does on port 5025. Commands end in a line feed; a query's reply is sent back with one.
#pragma once

#include <functional>
#include <string>
#include <vector>

class SimulatedBench;

struct ServedInstrument {
    int address;       // its GPIB address on the bench
    std::string model; // "QX460"
    int port;
    std::string resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET"; }
};

class BenchServer {
public:
    // Listens on 127.0.0.1 for every instrument of `bench`, on `firstPort` upwards in the order of their
    // GPIB addresses, or on ports the system picks when `firstPort` is 0. `speed` is the bench's virtual
    // seconds per wall second. Throws std::runtime_error naming a port that cannot be had.
    BenchServer(SimulatedBench& bench, int firstPort, double speed);
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    const std::vector<ServedInstrument>& instruments() const { return m_served; }
    // Serves until `stopped` says so (asked at least every 100 ms): clients one after another or at
    // once, each with its own session; a client that leaves mid-command leaves the server as it was. With
    // no descriptor free for a new client, stops accepting until one of its clients leaves (or for 1 s,
    // should another program free one), without spinning.
    void serve(const std::function<bool()>& stopped);

private:
    struct Client;
    void handle(Client& client, const std::string& line);

    SimulatedBench& m_bench;
    double m_speed;
    std::vector<ServedInstrument> m_served;
    std::vector<int> m_listeners;
};
