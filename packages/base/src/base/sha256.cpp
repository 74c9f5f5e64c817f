// SHA-256 over libcrypto's EVP interface.
#include "base/sha256.h"

#include <openssl/evp.h>

#include "base/panic.h"

namespace base {

void Sha256::ContextFree::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
  // Only an exhausted allocator makes either call fail; no digest can be made then.
  if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
    panic("SHA-256 digest could not be started");
}

// A moved-from object holds a null context, so it may only be destroyed or assigned to.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  // An empty view may have a null data pointer; it adds nothing to the digest, so libcrypto is not
  // called.
  if (bytes.empty())
    return;
  if (EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size()) != 1)
    panic("SHA-256 digest could not be updated");
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // The length check makes sure that the digest filled the whole array.
  if (EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) != 1 || length != digest.size())
    panic("SHA-256 digest could not be finished");
  return digest;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // The high half comes first and zeros are kept: 0x0A gives "0a", so the text is exactly twice
    // as long as the input.
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

}  // namespace base
