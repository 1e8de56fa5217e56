/*
 * Wraps libtomcrypt for the key agreement and packet sealing of a connection. A key pair is
 * generated, its public half exported, and the peer's public half checked and combined with the
 * private one into a shared secret. That secret and the two handshake nonces are stretched into
 * one key per direction, and those keys seal and open packets by direction and counter. Functions
 * that need the maths descriptor, the hash or the random generator go through a one-time set-up
 * first, whose results are kept in two file-wide indices.
 */
#define LTM_DESC
#include "PLATFORM/Net/plNetCrypto.h"

#include <tomcrypt.h>

#include <cstring>
#include <mutex>

namespace
{
// Index into libtomcrypt's hash table, -1 until plNetCryptoInit has found it.
int g_hash = -1;
int g_prng = -1;

const ltc_ecc_set_type* CurveP256()
{
    // The table ends with an entry of size 0. Sizes are in bytes, so 32 picks a 256-bit curve.
    for (const ltc_ecc_set_type* set = ltc_ecc_sets; set->size != 0; ++set)
    {
        if (set->size == 32)
            return set;
    }
    return nullptr;
}

// Big numbers through libtomcrypt's maths descriptor, released on every path.
struct Numbers
{
    // Null until made, which is how the destructor knows what to release.
    void* v[7] = {};
    bool ok = false;
    Numbers()
    {
        ok = true;
        // The && stops at the first failure, so the numbers after it stay null.
        for (void*& n : v)
            ok = ok && ltc_mp.init(&n) == CRYPT_OK;
    }
    ~Numbers()
    {
        for (void* n : v)
        {
            if (n)
                ltc_mp.deinit(n);
        }
    }
};
} // namespace

// The set-up runs once, and later calls return the remembered result, so a failure is not retried.
// Threads arriving together wait in call_once until it is done.
bool plNetCryptoInit()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        // The maths descriptor has to be set before any big number or curve operation, since they
        // all call through it.
        ltc_mp = ltm_desc;
        if (register_hash(&sha256_desc) == -1 || register_prng(&sprng_desc) == -1)
            return;
        g_hash = find_hash("sha256");
        g_prng = find_prng("sprng");
        ready = g_hash >= 0 && g_prng >= 0 && CurveP256() != nullptr;
    });
    return ready;
}

// The layout is 0x04, then x in bytes 1 to 32 and y in bytes 33 to 64, both big-endian. On false,
// error says why.
bool plNetCheckPublicKey(const uint8_t* key, size_t size, std::string& error)
{
    if (!plNetCryptoInit())
    {
        error = "the cryptography library is not available";
        return false;
    }
    if (!key || size != plNetPublicKeySize || key[0] != 0x04)
    {
        error = "the key is not an uncompressed P-256 point";
        return false;
    }
    const ltc_ecc_set_type* curve = CurveP256();
    Numbers n;
    if (!n.ok)
    {
        error = "out of memory";
        return false;
    }
    void* p = n.v[0];
    void* b = n.v[1];
    void* x = n.v[2];
    void* y = n.v[3];
    void* left = n.v[4];
    void* right = n.v[5];
    void* t = n.v[6];
    if (ltc_mp.read_radix(p, curve->prime, 16) != CRYPT_OK || ltc_mp.read_radix(b, curve->B, 16) != CRYPT_OK ||
        ltc_mp.unsigned_read(x, const_cast<uint8_t*>(key + 1), 32) != CRYPT_OK ||
        ltc_mp.unsigned_read(y, const_cast<uint8_t*>(key + 33), 32) != CRYPT_OK)
    {
        error = "the key cannot be read";
        return false;
    }
    // Without this, x and x + p would pass as two encodings of the same point, and the modular
    // steps below expect reduced inputs.
    if (ltc_mp.compare(x, p) != LTC_MP_LT || ltc_mp.compare(y, p) != LTC_MP_LT)
    {
        error = "a coordinate of the key is not below the prime of P-256";
        return false;
    }
    // y^2 against x^3 - 3x + b, all mod p.
    bool ok = ltc_mp.sqrmod(y, p, left) == CRYPT_OK;
    ok = ok && ltc_mp.sqrmod(x, p, right) == CRYPT_OK;
    ok = ok && ltc_mp.mulmod(right, x, p, right) == CRYPT_OK;
    ok = ok && ltc_mp.muli(x, 3, t) == CRYPT_OK;
    // 3x can reach almost 3p, so it is reduced before the subtraction; the null drops the
    // quotient. With p = 23 and x = 10, 30 becomes 7.
    ok = ok && ltc_mp.mpdiv(t, p, nullptr, t) == CRYPT_OK;
    ok = ok && ltc_mp.submod(right, t, p, right) == CRYPT_OK;
    ok = ok && ltc_mp.addmod(right, b, p, right) == CRYPT_OK;
    if (!ok)
    {
        error = "the key cannot be checked";
        return false;
    }
    if (ltc_mp.compare(left, right) != LTC_MP_EQ)
    {
        error = "the key is not a point of P-256";
        return false;
    }
    return true;
}

struct plNetKeyPair::Impl
{
    ecc_key key{};
    // True only while key holds numbers that ecc_free must release.
    bool valid = false;
};

plNetKeyPair::plNetKeyPair() : m_impl(std::make_unique<Impl>()) {}

plNetKeyPair::~plNetKeyPair()
{
    Clear();
}

// Can be called repeatedly: the flag keeps the key from being freed twice.
void plNetKeyPair::Clear()
{
    if (m_impl->valid)
        ecc_free(&m_impl->key);
    m_impl->valid = false;
}

bool plNetKeyPair::IsValid() const
{
    return m_impl->valid;
}

bool plNetKeyPair::Generate()
{
    // The old key is released first, so a failed generation leaves the pair empty rather than with
    // its former key.
    Clear();
    if (!plNetCryptoInit())
        return false;
    m_impl->valid = ecc_make_key(nullptr, g_prng, 32, &m_impl->key) == CRYPT_OK;
    return m_impl->valid;
}

bool plNetKeyPair::ExportPublic(uint8_t out[plNetPublicKeySize]) const
{
    if (!m_impl->valid)
        return false;
    unsigned long length = plNetPublicKeySize;
    return ecc_ansi_x963_export(&m_impl->key, out, &length) == CRYPT_OK && length == plNetPublicKeySize;
}

bool plNetKeyPair::Agree(const uint8_t* peerKey, size_t size, uint8_t secret[plNetSecretSize],
                         std::string& error) const
{
    if (!m_impl->valid)
    {
        error = "no private key";
        return false;
    }
    // libtomcrypt imports points off the curve: the check comes first.
    if (!plNetCheckPublicKey(peerKey, size, error))
        return false;
    ecc_key peer{};
    if (ecc_ansi_x963_import(peerKey, static_cast<unsigned long>(size), &peer) != CRYPT_OK)
    {
        error = "the key is refused by the import";
        return false;
    }
    unsigned long length = plNetSecretSize;
    const int result = ecc_shared_secret(&m_impl->key, &peer, secret, &length);
    // Freed before the result is looked at, so both outcomes release the imported key.
    ecc_free(&peer);
    if (result != CRYPT_OK || length != plNetSecretSize)
    {
        std::memset(secret, 0, plNetSecretSize);
        error = std::string("no shared secret: ") + error_to_string(result);
        return false;
    }
    return true;
}

// Both ends must pass the same secret and the nonces in the same order, or their keys differ and
// no packet opens.
bool plNetDeriveKeys(const uint8_t secret[plNetSecretSize], uint64_t clientNonce, uint64_t serverNonce,
                     uint8_t clientToServer[plNetKeySize], uint8_t serverToClient[plNetKeySize])
{
    if (!plNetCryptoInit())
        return false;
    uint8_t salt[16];
    for (int i = 0; i < 8; ++i)
    {
        // Least significant byte first, whatever the machine's byte order: a nonce of 0x0102
        // starts with 0x02, 0x01.
        salt[i] = static_cast<uint8_t>(clientNonce >> (8 * i));
        salt[8 + i] = static_cast<uint8_t>(serverNonce >> (8 * i));
    }
    static const char c2s[] = "client to server";
    static const char s2c[] = "server to client";
    // The label alone separates the two keys; sizeof - 1 leaves out its terminating zero.
    return hkdf(g_hash, salt, sizeof salt, reinterpret_cast<const unsigned char*>(c2s), sizeof c2s - 1, secret,
                plNetSecretSize, clientToServer, plNetKeySize) == CRYPT_OK &&
           hkdf(g_hash, salt, sizeof salt, reinterpret_cast<const unsigned char*>(s2c), sizeof s2c - 1, secret,
                plNetSecretSize, serverToClient, plNetKeySize) == CRYPT_OK;
}

namespace
{
// Direction 1 with counter 258 gives 01 00 00 00 02 01 and six zeros. A nonce must not be used
// twice with one key, so the counter has to move on for each packet sealed.
void MakeNonce(uint8_t direction, uint64_t counter, uint8_t nonce[12])
{
    nonce[0] = direction;
    nonce[1] = nonce[2] = nonce[3] = 0;
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = static_cast<uint8_t>(counter >> (8 * i));
}
} // namespace

// Writes size encrypted bytes and then the tag, so out needs room for size + plNetSealTagSize. The
// header is not encrypted, but the tag covers it.
bool plNetSeal(const uint8_t key[plNetKeySize], uint8_t direction, uint64_t counter, const uint8_t* header,
               size_t headerSize, const uint8_t* plain, size_t size, uint8_t* out)
{
    uint8_t nonce[12];
    MakeNonce(direction, counter, nonce);
    uint8_t none = 0; // libtomcrypt wants buffers even for no bytes
    if (!plain || size == 0)
        plain = &none;
    unsigned long tagLength = plNetSealTagSize;
    return chacha20poly1305_memory(key, plNetKeySize, nonce, sizeof nonce, header, headerSize, plain, size, out,
                                   out + size, &tagLength, CHACHA20POLY1305_ENCRYPT) == CRYPT_OK &&
           tagLength == plNetSealTagSize;
}

bool plNetOpen(const uint8_t key[plNetKeySize], uint8_t direction, uint64_t counter, const uint8_t* header,
               size_t headerSize, const uint8_t* sealed, size_t sealedSize, uint8_t* out)
{
    if (sealedSize < plNetSealTagSize)
        return false;
    // With the 16-byte tag, 20 sealed bytes hold 4 of plain text.
    const size_t size = sealedSize - plNetSealTagSize;
    uint8_t nonce[12];
    MakeNonce(direction, counter, nonce);
    uint8_t tag[plNetSealTagSize];
    unsigned long tagLength = sizeof tag;
    uint8_t none = 0;
    if (!out || size == 0)
        out = &none;
    // mem_neq takes the same time wherever the bytes differ, so timing does not reveal how much of
    // a tag matched.
    if (chacha20poly1305_memory(key, plNetKeySize, nonce, sizeof nonce, header, headerSize, sealed, size, out, tag,
                                &tagLength, CHACHA20POLY1305_DECRYPT) != CRYPT_OK ||
        tagLength != plNetSealTagSize || mem_neq(tag, sealed + size, plNetSealTagSize) != 0)
    {
        // Decryption may already have written to out, so unauthenticated bytes are wiped before
        // returning.
        std::memset(out, 0, size);
        return false;
    }
    return true;
}

uint32_t plNetHmacToken(const uint8_t* secret, size_t secretSize, const uint8_t* data, size_t size)
{
    if (!plNetCryptoInit())
        return 0;
    uint8_t mac[32];
    unsigned long length = sizeof mac;
    if (hmac_memory(g_hash, secret, secretSize, data, size, mac, &length) != CRYPT_OK)
        return 0;
    // The token is the first four bytes of the MAC, lowest first: 78 56 34 12 gives 0x12345678.
    return static_cast<uint32_t>(mac[0]) | static_cast<uint32_t>(mac[1]) << 8 |
           static_cast<uint32_t>(mac[2]) << 16 | static_cast<uint32_t>(mac[3]) << 24;
}
