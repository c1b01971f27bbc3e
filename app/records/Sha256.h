// SPDX-License-Identifier: MIT
// SHA-256 of bytes in memory or of a file, as lower-case hex: the fingerprints a stored measurement
// carries of its log and of the plan that asked for it. OpenSSL's EVP interface does the hashing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    // The digest of everything added, as 64 lower-case hex digits. Ends the use of this object.
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// The SHA-256 of `bytes`, lower-case hex.
std::string sha256Hex(std::string_view bytes);
