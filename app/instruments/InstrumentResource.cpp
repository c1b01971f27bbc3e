// SPDX-License-Identifier: MIT
// Resource strings, read as VISA writes them.
#include "InstrumentResource.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace {

// The fields between "::"; a field in brackets (an IPv6 literal, "[::1]") is taken whole, brackets and
// all, whatever colons it holds.
std::vector<std::string> fieldsOf(const std::string& text) {
    // Splits at each "::". When a field opens with '[', the search for "::" starts at its ']', so
    // an IPv6 literal keeps its colons: "TCPIP0::[::1]::5025::SOCKET" gives "TCPIP0", "[::1]",
    // "5025" and "SOCKET". Whatever follows the last "::" is always pushed as the last field, so
    // even an empty text yields one field and callers may read f[0] and f.back().
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t from = start;
        if (start < text.size() && text[start] == '[') {
            const size_t close = text.find(']', start);
            // With no ']' the search starts at the '[' itself, so the bracket's colons split the
            // field as usual.
            from = close == std::string::npos ? start : close;
        }
        const size_t at = text.find("::", from);
        if (at == std::string::npos)
            break;
        fields.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    fields.push_back(text.substr(start));
    return fields;
}

// Lets interface names and the last field be compared without regard to case, so
// "gpib0::17::instr" is read like "GPIB0::17::INSTR".
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Every refusal is a std::invalid_argument that quotes the whole resource text before the reason.
[[noreturn]] void refuse(const std::string& text, const std::string& why) {
    throw std::invalid_argument("resource " + text + ": " + why);
}

// A whole number from `low` to `high`, in decimal or, with "0x", in hexadecimal.
long wholeNumber(const std::string& text, const std::string& field, const std::string& what, long low,
                 long high) {
    // "0x" needs at least one digit after it to count as hexadecimal. A bare "0x" is read as
    // decimal and refused as no whole number, and no sign is taken, so "-1" is refused too.
    const bool hex = field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X');
    const std::string digits = hex ? field.substr(2) : field;
    const auto isDigit = [hex](unsigned char c) {
        return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
    };
    // At most eight digits and only digits of the chosen base reach stol, so it never meets a
    // sign, a space or a letter. For example, "0x1AB3" becomes 6835.
    if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), isDigit))
        refuse(text, what + " '" + field + "' is not a whole number");
    const long value = std::stol(digits, nullptr, hex ? 16 : 10);
    if (value < low || value > high)
        refuse(text,
               what + " " + field + " is outside " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// The board number after the interface's name: "GPIB0", "TCPIP", "USB1".
void checkBoard(const std::string& text, const std::string& field, const std::string& name) {
    // `field` is already upper-cased. The board is what follows the interface name, and it may be
    // empty ("GPIB" as well as "GPIB0") but may hold only digits, so "GPIB1" passes here while
    // "GPIBX" does not.
    const std::string board = field.substr(name.size());
    if (!board.empty() &&
        !std::all_of(board.begin(), board.end(), [](unsigned char c) { return std::isdigit(c); }))
        refuse(text, "'" + field + "' is not " + name + " with a board number");
}

// The host of a LAN resource, an IPv6 literal without its brackets.
std::string hostOf(const std::string& text, const std::string& field) {
    // A name or an IPv4 address is returned as written and left to checkHost. A bracketed field
    // loses its brackets and must be an address inet_pton takes, so "[" alone or "[host]" is
    // refused.
    if (!field.starts_with('['))
        return field;
    in6_addr address{};
    const std::string inside =
        field.size() >= 2 && field.back() == ']' ? field.substr(1, field.size() - 2) : "";
    if (::inet_pton(AF_INET6, inside.c_str(), &address) != 1)
        refuse(text, "'" + field + "' is not an IPv6 address in brackets");
    return inside;
}

void checkHost(const std::string& text, const std::string& host) {
    // Checks characters only; the name is not resolved here. The colon is allowed for an IPv6
    // address that hostOf has already unbracketed.
    if (host.empty())
        refuse(text, "no host");
    const auto allowed = [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
    };
    if (!std::all_of(host.begin(), host.end(), allowed))
        refuse(text, "host '" + host + "' holds a character a host name cannot");
}

} // namespace

std::string gpibResourceName(int address) {
    return "GPIB0::" + std::to_string(address) + "::INSTR";
}

InstrumentResource parseInstrumentResource(const std::string& text) {
    InstrumentResource r;
    // A device path is taken as written, with no check that the device exists.
    if (text.starts_with("/dev/")) {
        r.kind = InstrumentResource::Kind::Usbtmc;
        r.devicePath = text;
        return r;
    }
    const std::vector<std::string> f = fieldsOf(text);
    const std::string first = upper(f[0]);
    const std::string last = upper(f.back());
    if (first.starts_with("GPIB")) {
        checkBoard(text, first, "GPIB");
        if (f.size() != 3 || last != "INSTR")
            refuse(text, "a GPIB resource is GPIB0::ADDRESS::INSTR");
        // Both "GPIB" and "GPIB0" mean board 0. Any other board number has already passed
        // checkBoard and is refused here.
        if (first != "GPIB" && first != "GPIB0")
            refuse(text, "only GPIB board 0 is reached (GPIB0)");
        r.kind = InstrumentResource::Kind::Gpib;
        r.gpibAddress = static_cast<int>(wholeNumber(text, f[1], "GPIB address", 1, 30));
        return r;
    }
    if (first.starts_with("TCPIP")) {
        checkBoard(text, first, "TCPIP");
        // Checked on the whole text before any field is read, because an unclosed '[' would
        // otherwise have its colons split into extra fields and give a misleading count.
        if (text.find('[') != std::string::npos && text.find(']') == std::string::npos)
            refuse(text, "an IPv6 address in brackets lacks its ']'");
        // For example, "TCPIP0::[::1]::5025::SOCKET" gives host "::1" and port 5025.
        if (f.size() == 4 && last == "SOCKET") {
            r.kind = InstrumentResource::Kind::Socket;
            r.host = hostOf(text, f[1]);
            checkHost(text, r.host);
            r.port = static_cast<int>(wholeNumber(text, f[2], "port", 1, 65535));
            return r;
        }
        // TCPIP0::HOST::INSTR names a LAN instrument's default device.
        if ((f.size() != 3 && f.size() != 4) || last != "INSTR")
            refuse(text, "a LAN resource is TCPIP0::HOST::gpib0,N::INSTR, TCPIP0::HOST::inst0::INSTR or "
                         "TCPIP0::HOST::PORT::SOCKET");
        r.kind = InstrumentResource::Kind::Vxi11;
        r.host = hostOf(text, f[1]);
        checkHost(text, r.host);
        // Three fields give the default "inst0". With four, f[2] is kept as written, not
        // upper-cased, and an empty one such as "TCPIP0::host::::INSTR" is refused.
        r.linkName = f.size() == 4 ? f[2] : "inst0";
        if (r.linkName.empty())
            refuse(text, "no device name");
        const std::string link = upper(r.linkName);
        // Only a gateway link sets an address, read after its first comma: "gpib0,17" gives 17.
        // For "inst0", gpibAddress stays 0.
        if (link.starts_with("GPIB")) {
            const size_t comma = r.linkName.find(',');
            if (comma == std::string::npos)
                refuse(text, "a gateway's device is gpib0,ADDRESS");
            r.gpibAddress =
                static_cast<int>(wholeNumber(text, r.linkName.substr(comma + 1), "GPIB address", 1, 30));
        }
        return r;
    }
    if (first.starts_with("USB")) {
        checkBoard(text, first, "USB");
        // Four fields carry no serial, which leaves `serial` empty. IDs may be decimal or "0x"
        // hexadecimal, from 0 to 0xFFFF.
        if ((f.size() != 5 && f.size() != 4) || last != "INSTR")
            refuse(text, "a USB resource is USB0::VENDOR::PRODUCT::SERIAL::INSTR");
        r.kind = InstrumentResource::Kind::Usbtmc;
        r.vendorId = static_cast<uint16_t>(wholeNumber(text, f[1], "vendor ID", 0, 0xFFFF));
        r.productId = static_cast<uint16_t>(wholeNumber(text, f[2], "product ID", 0, 0xFFFF));
        if (f.size() == 5)
            r.serial = f[3];
        return r;
    }
    // refuse never returns, so this is the function's end for any other interface name.
    refuse(text, "not GPIB, TCPIP or USB, nor a /dev/ path");
}
