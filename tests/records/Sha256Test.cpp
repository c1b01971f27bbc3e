// SPDX-License-Identifier: MIT
// SHA-256 against the published test vectors, whole and fed in uneven pieces across block boundaries.
#include "Sha256.h"

#include <gtest/gtest.h>

namespace {

// A message and its expected digest in lowercase hex.
struct Vector {
    std::string message;
    const char* digest;
};

class Sha256Vectors : public testing::TestWithParam<Vector> {};

// The digest must be the same whether the message is hashed in one call or fed in pieces.
TEST_P(Sha256Vectors, MatchTheDigestWholeAndInPieces) {
    const Vector& v = GetParam();
    EXPECT_EQ(sha256Hex(v.message), v.digest);
    Sha256 pieces;
    // Piece sizes run 1, 14, 27, 40 … up to 92, then 105, then wrap to 21. Since size % 97 + 13
    // stays between 13 and 109, pieces fall across 64-byte block edges at changing offsets. substr
    // shortens the last piece to what remains.
    for (size_t at = 0, size = 1; at < v.message.size(); at += size, size = size % 97 + 13)
        pieces.add(std::string_view(v.message).substr(at, size));
    EXPECT_EQ(pieces.hex(), v.digest);
}

// Covers the empty message and a message of a million bytes.
INSTANTIATE_TEST_SUITE_P(
    Published, Sha256Vectors,
    testing::Values(Vector{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                    Vector{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    Vector{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                           "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                    Vector{std::string(1000000, 'a'),
                           "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

} // namespace
