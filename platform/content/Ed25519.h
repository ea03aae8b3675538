#pragma once
// Ed25519 signatures over the catalogue. Keys and signatures travel as hex
// text: a 32-byte private key, a 32-byte public key, a 64-byte signature.
#include <string>
#include <string_view>

namespace content {

class Ed25519 {
public:
    struct KeyPair {
        std::string PrivateKey;
        std::string PublicKey;
    };

    static KeyPair Generate();
    // Raises an argument error for a malformed private key.
    static std::string Sign(const std::string& privateKey, std::string_view message);
    static std::string PublicKeyOf(const std::string& privateKey);
    // False for a wrong signature and for a malformed key or signature.
    static bool Verify(const std::string& publicKey, std::string_view message, const std::string& signature);
};

} // namespace content
