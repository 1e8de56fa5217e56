#pragma once
// The network layer's cryptography, all of it libtomcrypt's: a fresh NIST P-256 key for every
// connection, the check that a peer's public point lies on the curve before any secret is agreed with
// it, the two directional keys derived by HKDF (SHA-256), packet sealing with ChaCha20-Poly1305 and
// the HMAC-SHA-256 tokens of stateless answers. Main thread only (libtomcrypt's tables are set once).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr size_t plNetPublicKeySize = 65; // an uncompressed P-256 point: 0x04, x, y (32 bytes each)
constexpr size_t plNetSecretSize = 32;
constexpr size_t plNetKeySize = 32;       // a ChaCha20-Poly1305 key
constexpr size_t plNetSealTagSize = 16;   // the Poly1305 tag after every sealed payload

// Registers SHA-256, the system random source and the big-number maths with libtomcrypt (once).
// False when libtomcrypt lacks one of them; every other function fails then too.
bool plNetCryptoInit();

// Checks a peer's public key: 65 bytes, uncompressed form, both coordinates below the prime p of
// P-256 and y^2 = x^3 - 3x + b (mod p). False with the reason in error.
bool plNetCheckPublicKey(const uint8_t* key, size_t size, std::string& error);

class plNetKeyPair
{
public:
    plNetKeyPair();
    ~plNetKeyPair();
    plNetKeyPair(const plNetKeyPair&) = delete;
    plNetKeyPair& operator=(const plNetKeyPair&) = delete;

    bool Generate(); // a fresh private key on P-256; false when libtomcrypt fails
    bool IsValid() const;
    // The public key in the uncompressed X9.63 form (plNetPublicKeySize bytes); false without a key.
    bool ExportPublic(uint8_t out[plNetPublicKeySize]) const;
    // The shared secret with a peer's public key (plNetSecretSize bytes), after plNetCheckPublicKey:
    // false with the reason in error for a key off the curve or one libtomcrypt refuses.
    bool Agree(const uint8_t* peerKey, size_t size, uint8_t secret[plNetSecretSize], std::string& error) const;
    void Clear(); // forgets the private key (a key serves one connection only)

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The two keys of a connection from its shared secret, salted with the client's then the server's
// nonce: clientToServer and serverToClient (plNetKeySize bytes each). False when HKDF fails.
bool plNetDeriveKeys(const uint8_t secret[plNetSecretSize], uint64_t clientNonce, uint64_t serverNonce,
                     uint8_t clientToServer[plNetKeySize], uint8_t serverToClient[plNetKeySize]);

// Seals size bytes of plain into out (size bytes of cipher text, then the 16-byte tag), with the nonce
// made of the direction byte and the 64-bit counter, and header as associated data. False on failure.
bool plNetSeal(const uint8_t key[plNetKeySize], uint8_t direction, uint64_t counter, const uint8_t* header,
               size_t headerSize, const uint8_t* plain, size_t size, uint8_t* out);
// Opens sealedSize bytes (cipher text then tag) into out (sealedSize - 16 bytes). False, with out
// cleared, when the tag does not match: wrong key, direction, counter, header or altered bytes.
bool plNetOpen(const uint8_t key[plNetKeySize], uint8_t direction, uint64_t counter, const uint8_t* header,
               size_t headerSize, const uint8_t* sealed, size_t sealedSize, uint8_t* out);

// HMAC-SHA-256 of data under secret, cut to its first 32 bits (little-endian); 0 on failure.
uint32_t plNetHmacToken(const uint8_t* secret, size_t secretSize, const uint8_t* data, size_t size);
