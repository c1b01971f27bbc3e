// SPDX-License-Identifier: MIT
// SHA-256 through OpenSSL's EVP digest interface.
#include "Sha256.h"

#include <openssl/evp.h>
#include <stdexcept>

struct Sha256::Context {
    // EVP_MD_CTX_new can return null; the constructor checks for that before using the context.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

// Hiding the context behind a pointer keeps OpenSSL out of Sha256.h. The destructor is defaulted
// below, where Context is complete, as unique_ptr needs.
Sha256::Sha256() : m_context(std::make_unique<Context>()) {
    if (m_context->ctx == nullptr || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes) {
    if (EVP_DigestUpdate(m_context->ctx, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("SHA-256 failed");
}

// Each digest byte becomes two digits, high nibble first: 0xA7 gives "a7". SHA-256's 32 bytes make
// 64 digits.
std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context->ctx, digest, &size) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0f];
    }
    return text;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}
