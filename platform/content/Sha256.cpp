/*
 * Hashes data fed in pieces, using an OpenSSL context that each object owns. FinishHex closes the
 * hash and prepares the context again, so one object can hash several inputs in turn.
 */
#include "platform/content/Sha256.h"

#include <openssl/evp.h>

#include "platform/content/Hex.h"
#include "platform/corelib/Exceptions.h"

namespace content {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
        // A throwing constructor gets no destructor call, so the context is freed here; OpenSSL
        // accepts null.
        EVP_MD_CTX_free(ctx_);
        throw corelib::Exception("SHA-256 is not available.");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::Update(const void* data, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(ctx_, data, size);
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
    return content::Hex::Encode(digest, length);
}

std::string Sha256::Hex(std::string_view data) {
    Sha256 hash;
    hash.Update(data.data(), data.size());
    return hash.FinishHex();
}

} // namespace content
