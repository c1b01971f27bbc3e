// SPDX-License-Identifier: MIT
// SHA-256 of bytes in memory or of a file, as lower-case hex: the fingerprints a stored measurement
// carries of its log and of the plan that asked for it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest of everything added, as 64 lower-case hex digits. Ends the use of this object.
    std::string hex();

private:
    void block(const unsigned char* p);

    std::array<uint32_t, 8> m_h{};
    std::array<unsigned char, 64> m_pending{};
    size_t m_pendingSize = 0;
    uint64_t m_length = 0; // bytes added
};

// The SHA-256 of `bytes`, lower-case hex.
std::string sha256Hex(std::string_view bytes);
