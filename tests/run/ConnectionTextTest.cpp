// SPDX-License-Identifier: MIT
// How a connection is worded on the pages and in the Results window's details.
#include "ConnectionText.h"

#include "ResultsListing.h"

#include <gtest/gtest.h>

namespace {

// A connection's key, address, resource and identification.
struct Held {
    const char* key;
    int16_t address;
    const char* resource;
    const char* idn;
};

struct Worded {
    const char* name;
    Held held;
    std::string text;
};

Held connection(const char* key, int16_t address, const char* resource, const char* idn) {
    return {key, address, resource, idn};
}

class ConnectionTextTest : public testing::TestWithParam<Worded> {};

TEST_P(ConnectionTextTest, WordsTheModelThePlaceAndTheIdentification) {
    const Held& h = GetParam().held;
    ConnectionState c;
    c.bertConnectionType = h.key;
    c.gpibAddress = h.address;
    c.resource = h.resource;
    c.identification = h.idn;
    EXPECT_EQ(connectionText(connectionFacts(c)), GetParam().text);
}

const char* const kIdn = "Corvane Technologies, QX460,SN46000117,FW1.8";

INSTANTIATE_TEST_SUITE_P(
    Connections, ConnectionTextTest,
    testing::Values(
        Worded{"Gpib", connection("QX460-GPIB", 17, "", kIdn),
               "QX460 at GPIB address 17, identified as \"Corvane Technologies, QX460,SN46000117,FW1.8\""},
        // The resource stands in place of the address it leaves behind.
        Worded{"Resource", connection("QX318-GPIB", 5, "TCPIP0::127.0.0.1::25025::SOCKET", "K,QX773"),
               "QX318 at TCPIP0::127.0.0.1::25025::SOCKET, identified as \"K,QX773\""},
        Worded{"NoIdentification", connection("QX316-GPIB", 19, "", ""), "QX316 at GPIB address 19"},
        // A placeholder that reaches no instrument has no address, whatever was typed last.
        Worded{"NoLink", connection("QX460-DCOM", 17, "", ""), "QX460"},
        Worded{"NeverTried", connection("None", 0, "", ""), "No instrument connected"},
        Worded{"FailedAddress", connection("None", 30, "", kIdn),
               "No instrument connected; last tried GPIB address 30"},
        Worded{"FailedResource", connection("None", 0, "USB0::1::2::3::INSTR", ""),
               "No instrument connected; last tried USB0::1::2::3::INSTR"},
        Worded{"UnknownKey", connection("QX999", 4, "", ""),
               "No instrument connected; last tried GPIB address 4"}),
    [](const auto& p) { return std::string(p.param.name); });

// The Results window words the place as the pages do, with how the run reached it where that adds to it.
TEST(ResultsConnectionTest, TheDetailsWordThePlaceAsThePagesDo) {
    const struct {
        const char* address;
        const char* link;
        std::string text;
    } cases[] = {{"17", "GPIB", "GPIB address 17"},
                 {"17", "simulated", "GPIB address 17 (simulated)"},
                 {"TCPIP0::h::5025::SOCKET", "socket", "TCPIP0::h::5025::SOCKET (socket)"},
                 {"", "socket", "socket"},
                 {"", "", "not recorded"}};
    for (const auto& k : cases) {
        StoredMeasurement m;
        m.address = k.address;
        m.connectionType = k.link;
        std::string shown;
        for (const ResultsDetail& d : resultsDetails(m))
            if (d.caption == "Connection")
                shown = d.text;
        EXPECT_EQ(shown, k.text) << k.address << " " << k.link;
    }
}

} // namespace
