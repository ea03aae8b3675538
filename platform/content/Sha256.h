#pragma once
// Incremental SHA-256.
#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace content {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    // The digest as 64 lower-case hex digits; the hash starts again afterwards.
    std::string FinishHex();

    static std::string Hex(std::string_view data);

private:
    evp_md_ctx_st* ctx_;
};

} // namespace content
