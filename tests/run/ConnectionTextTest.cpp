// SPDX-License-Identifier: MIT
// How a connection is worded on the pages and, through its place, in the Results window's details.
#include "ConnectionText.h"

#include <gtest/gtest.h>

// Key, address, resource, identification: the model, the place and the reply, or what was last tried.
TEST(ConnectionTextTest, WordsTheModelThePlaceAndTheIdentificationOrTheLastTry) {
    const struct {
        const char *key, *resource, *idn;
        int16_t address;
        std::string text;
    } cases[] = {
        {"QX460-GPIB", "", "C, QX460", 17, "QX460 at GPIB address 17, identified as \"C, QX460\""},
        {"QX318-GPIB", "TCPIP0::h::25025::SOCKET", "K", 5,
         "QX318 at TCPIP0::h::25025::SOCKET, identified as \"K\""},
        {"QX316-GPIB", "", "", 19, "QX316 at GPIB address 19"},
        {"QX460-DCOM", "", "", 17, "QX460"}, // reaches no address, whatever was typed last
        {"None", "", "", 0, "No instrument connected"},
        {"None", "", "C, QX460", 30, "No instrument connected; last tried GPIB address 30"},
        {"QX999", "USB0::1::2::3::INSTR", "", 0, "No instrument connected; last tried USB0::1::2::3::INSTR"}};
    for (const auto& k : cases) {
        ConnectionState c;
        c.bertConnectionType = k.key;
        c.gpibAddress = k.address;
        c.resource = k.resource;
        c.identification = k.idn;
        EXPECT_EQ(connectionText(connectionFacts(c)), k.text);
    }
}
