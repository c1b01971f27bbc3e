// SPDX-License-Identifier: MIT
// How the program words an instrument connection: where the instrument is, which model, and what it said
// it is. The pages' connection lines and the Results window's details all word it here.
#pragma once

#include "ConnectionState.h"

#include <string>

// Where an instrument is: "GPIB address 17" for an address of digits, the resource string as it was given
// otherwise ("TCPIP0::10.0.0.9::5025::SOCKET"); with how it was reached in brackets after it where that
// adds something ("GPIB address 17 (simulated)", not "(GPIB)"). Empty for an empty address.
std::string connectionPlace(const std::string& address, const std::string& link = {});

// What a connection is made of, as far as it is known.
struct ConnectionFacts {
    std::string model;          // "QX460"; empty: no instrument connected
    std::string address;        // the GPIB address ("17") or the resource string; empty where there is none
    std::string identification; // the instrument's reply to "*IDN?"; empty where none was read
    std::string lastTried;      // with no model: the address or resource last tried, if any
};

// One line: "QX460 at GPIB address 17, identified as "Corvane Technologies, QX460,SN1,FW1.8"", or
// "No instrument connected", followed by "; last tried GPIB address 17" after an attempt that failed.
std::string connectionText(const ConnectionFacts& facts);

// The facts of `connection`: its model while its key names one, otherwise the address last tried (none
// before the first attempt).
ConnectionFacts connectionFacts(const ConnectionState& connection);
