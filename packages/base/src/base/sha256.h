// SHA-256 through OpenSSL's libcrypto, for the few digests that the programs
// make themselves (file names and folder names derived from a digest).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace base {

// An incremental digest: feed bytes with update(), then finish() once.
// Thread-compatible.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // The 32-byte digest. The object must not be used afterwards.
  std::array<std::uint8_t, 32> finish();

 private:
  struct ContextFree {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
};

// Each byte as two lowercase hexadecimal digits, in order (a digest gives 64).
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace base
