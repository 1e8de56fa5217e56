/*
 * Checks key agreement, key derivation, sealing and tokens by first showing that a good input
 * works and then that an altered one is refused or gives another result. The tests share nothing
 * but the constant prime, so they can run in any order relative to each other's data. ASSERT
 * guards the steps whose output later lines read, since a failure there ends the test, while
 * EXPECT lets the remaining checks run.
 */
#include "PLATFORM/Net/plNetCrypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The prime of P-256, big-endian.
const uint8_t PrimeP256[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST(plNetCrypto, TwoFreshKeysAgreeOneSecretAndDeriveMatchingDirectionalKeys)
{
    ASSERT_TRUE(plNetCryptoInit());
    plNetKeyPair a, b;
    ASSERT_TRUE(a.Generate());
    ASSERT_TRUE(b.Generate());
    uint8_t pa[plNetPublicKeySize], pb[plNetPublicKeySize];
    ASSERT_TRUE(a.ExportPublic(pa));
    ASSERT_TRUE(b.ExportPublic(pb));
    EXPECT_NE(std::memcmp(pa, pb, sizeof pa), 0);
    uint8_t sa[plNetSecretSize], sb[plNetSecretSize];
    std::string error;
    // Each side combines its own private half with the other's public bytes, so pb goes to a and
    // pa to b.
    ASSERT_TRUE(a.Agree(pb, sizeof pb, sa, error)) << error;
    ASSERT_TRUE(b.Agree(pa, sizeof pa, sb, error)) << error;
    EXPECT_EQ(std::memcmp(sa, sb, sizeof sa), 0);

    uint8_t c2s[plNetKeySize], s2c[plNetKeySize], c2s2[plNetKeySize], s2c2[plNetKeySize];
    // Both sides pass the same two nonces, 1 and 2, in the same order; only the secret comes from
    // different ends.
    ASSERT_TRUE(plNetDeriveKeys(sa, 1, 2, c2s, s2c));
    ASSERT_TRUE(plNetDeriveKeys(sb, 1, 2, c2s2, s2c2));
    EXPECT_EQ(std::memcmp(c2s, c2s2, sizeof c2s), 0);
    EXPECT_EQ(std::memcmp(s2c, s2c2, sizeof s2c), 0);
    // The two directions must not share a key, or traffic sent one way could be opened as traffic
    // of the other.
    EXPECT_NE(std::memcmp(c2s, s2c, sizeof c2s), 0);
    // Reuses the second pair of buffers, so b's results are gone from here on and c2s is compared
    // with the keys for nonces 1 and 3.
    ASSERT_TRUE(plNetDeriveKeys(sa, 1, 3, c2s2, s2c2)); // another nonce, other keys
    EXPECT_NE(std::memcmp(c2s, c2s2, sizeof c2s), 0);
}

TEST(plNetCrypto, PointsOffTheCurveAreRefusedBeforeAnySecret)
{
    plNetKeyPair mine, peer;
    ASSERT_TRUE(mine.Generate());
    ASSERT_TRUE(peer.Generate());
    uint8_t good[plNetPublicKeySize];
    ASSERT_TRUE(peer.ExportPublic(good));
    std::string error;
    // The unchanged key has to pass first; otherwise the refusals below could come from a check
    // that refuses everything.
    EXPECT_TRUE(plNetCheckPublicKey(good, sizeof good, error)) << error;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> key;
    };
    // The edits below rely on the uncompressed layout: byte 0 is the form marker 0x04, bytes 1 to
    // 32 are x and bytes 33 to 64 are y. Index 64 is therefore the lowest byte of y.
    std::vector<uint8_t> offCurve(good, good + sizeof good);
    offCurve[64] ^= 1; // y changed: no longer on the curve
    // A coordinate has to lie in 0 to p - 1. The value p equals 0 modulo p, so code that reduces
    // before checking would take it for a legal 0.
    std::vector<uint8_t> xAtP(good, good + sizeof good);
    std::memcpy(&xAtP[1], PrimeP256, 32);
    std::vector<uint8_t> yAtP(good, good + sizeof good);
    std::memcpy(&yAtP[33], PrimeP256, 32);
    // Marker 0x02 plus x is a proper short encoding of a point with even y, and this x does belong
    // to the curve. The refusal is thus about the form, not the point.
    std::vector<uint8_t> compressed(good, good + 33);
    compressed[0] = 0x02;
    // Keeps the right length and marker, so only the curve equation can rule it out: with x = 0
    // and y = 0 the left side is 0 but the right side is the curve's nonzero constant b.
    std::vector<uint8_t> zero(plNetPublicKeySize, 0);
    zero[0] = 0x04;
    const Case cases[] = {
        {"a point off the curve", offCurve},
        {"x equal to p", xAtP},
        {"y equal to p", yAtP},
        {"the compressed form", compressed},
        {"the origin", zero},
        {"a short key", std::vector<uint8_t>(good, good + 64)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied on every round so that the text found below was written for this case and not
        // left by the one before.
        error.clear();
        EXPECT_FALSE(plNetCheckPublicKey(c.key.data(), c.key.size(), error));
        EXPECT_FALSE(error.empty());
        uint8_t secret[plNetSecretSize];
        // Agree gets the same bad bytes directly, which shows that it refuses them even when the
        // caller has not run the check first.
        EXPECT_FALSE(mine.Agree(c.key.data(), c.key.size(), secret, error));
    }
}

TEST(plNetCrypto, SealedBytesOpenOnlyWithTheSameKeyDirectionCounterAndHeader)
{
    uint8_t key[plNetKeySize] = {1, 2, 3};
    const uint8_t header[9] = {6, 1};
    const std::vector<uint8_t> plain = {10, 20, 30, 40, 50};
    // Sealing adds plNetSealTagSize bytes, so the sealed buffer is larger than the plain text and
    // the opened one is back to 5 bytes.
    std::vector<uint8_t> sealed(plain.size() + plNetSealTagSize);
    ASSERT_TRUE(plNetSeal(key, 0, 7, header, sizeof header, plain.data(), plain.size(), sealed.data()));
    std::vector<uint8_t> out(plain.size());
    ASSERT_TRUE(plNetOpen(key, 0, 7, header, sizeof header, sealed.data(), sealed.size(), out.data()));
    EXPECT_EQ(out, plain);

    // Differs from key in the third byte alone, 4 instead of 3; otherHeader likewise differs only
    // in its second byte.
    uint8_t otherKey[plNetKeySize] = {1, 2, 4};
    uint8_t otherHeader[9] = {6, 2};
    std::vector<uint8_t> altered = sealed;
    altered[2] ^= 0x40;
    struct Case
    {
        const char* what;
        const uint8_t* key;
        uint8_t direction;
        uint64_t counter;
        const uint8_t* header;
        const std::vector<uint8_t>* bytes;
    };
    // Every row departs from the successful call in exactly one argument, so a row that opens
    // points to the input that is not bound into the seal.
    const Case cases[] = {
        {"another key", otherKey, 0, 7, header, &sealed},
        {"the other direction", key, 1, 7, header, &sealed},
        {"another counter", key, 0, 8, header, &sealed},
        {"another header", key, 0, 7, otherHeader, &sealed},
        {"an altered byte", key, 0, 7, header, &altered},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The header length is written as 9 because c.header is a pointer, whose sizeof would not
        // give the array's size.
        EXPECT_FALSE(plNetOpen(c.key, c.direction, c.counter, c.header, 9, c.bytes->data(), c.bytes->size(), out.data()));
        // Before the first row, out still holds the plain text from the good call, so that row
        // proves it is wiped. In later rows it is already zero, and the check shows that nothing
        // new was written.
        EXPECT_EQ(out, std::vector<uint8_t>(plain.size(), 0)); // nothing of the plain text is left
    }
}

TEST(plNetCrypto, TokensDependOnSecretAndData)
{
    const uint8_t secret[32] = {9};
    const uint8_t other[32] = {8};
    const uint8_t data[] = {1, 2, 3};
    const uint8_t data2[] = {1, 2, 4};
    // Tokens have 32 bits, so different inputs could in principle collide; these inputs are fixed,
    // which makes the outcome the same on every run.
    const uint32_t t = plNetHmacToken(secret, sizeof secret, data, sizeof data);
    EXPECT_EQ(t, plNetHmacToken(secret, sizeof secret, data, sizeof data));
    EXPECT_NE(t, plNetHmacToken(other, sizeof other, data, sizeof data));
    EXPECT_NE(t, plNetHmacToken(secret, sizeof secret, data2, sizeof data2));
}
} // namespace
