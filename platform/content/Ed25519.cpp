/*
 * Creates keys, signs and verifies with Ed25519 through OpenSSL's EVP interface, converting hex
 * text to raw bytes on the way in and back on the way out. Key generation and the private-key
 * functions throw when they fail, whereas Verify answers false for malformed input and OpenSSL
 * errors alike. OpenSSL objects are held by unique_ptr, so early returns and throws free them.
 */
#include "platform/content/Ed25519.h"

#include <memory>
#include <openssl/evp.h>
#include <vector>

#include "platform/content/Hex.h"
#include "platform/corelib/Exceptions.h"

namespace content {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using ContextPtr = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Requires 64 hex digits, that is 32 bytes, and raises an argument error otherwise; the caller
// owns the returned key.
KeyPtr PrivateKey(const std::string& hex) {
    const auto raw = Hex::Decode(hex);
    if (!raw || raw->size() != 32) throw corelib::ArgumentException("The private key is not 32 bytes of hex.", "privateKey");
    KeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    if (!key) throw corelib::ArgumentException("The private key is not usable.", "privateKey");
    return key;
}

std::string RawPublicKey(EVP_PKEY* key) {
    unsigned char raw[32];
    // Passes the buffer's capacity in and receives the number of bytes written.
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1) throw corelib::Exception("Ed25519 public key unavailable.");
    return Hex::Encode(raw, length);
}

} // namespace

Ed25519::KeyPair Ed25519::Generate() {
    EVP_PKEY* generated = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                     &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &generated) != 1) {
        throw corelib::Exception("Ed25519 key generation failed.");
    }
    // Owned from here on, so the throws below release the key.
    KeyPtr key(generated);
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_private_key(key.get(), raw, &length) != 1) throw corelib::Exception("Ed25519 key unavailable.");
    return {Hex::Encode(raw, length), RawPublicKey(key.get())};
}

// The temporary key lives until the end of the full expression, so the raw pointer stays valid
// throughout the call.
std::string Ed25519::PublicKeyOf(const std::string& privateKey) { return RawPublicKey(PrivateKey(privateKey).get()); }

std::string Ed25519::Sign(const std::string& privateKey, std::string_view message) {
    KeyPtr key = PrivateKey(privateKey);
    ContextPtr ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL supports it only
    // in one-shot calls, so the whole message must be in memory.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        throw corelib::Exception("Ed25519 signing failed.");
    }
    return Hex::Encode(signature, length);
}

bool Ed25519::Verify(const std::string& publicKey, std::string_view message, const std::string& signature) {
    const auto rawKey = Hex::Decode(publicKey);
    const auto rawSignature = Hex::Decode(signature);
    // Expects 64 hex digits for the key and 128 for the signature; white space makes decoding
    // fail, so callers trim first.
    if (!rawKey || rawKey->size() != 32 || !rawSignature || rawSignature->size() != 64) return false;
    KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, rawKey->data(), rawKey->size()));
    ContextPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, which a plain conversion to bool would take for success.
    return EVP_DigestVerify(ctx.get(), rawSignature->data(), rawSignature->size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

} // namespace content
