// SHA-256 (FIPS 180-4), for the few digests that the engine makes itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// An incremental digest: feed bytes with update(), then finish() once.
// Thread-compatible.
class Sha256 {
 public:
  Sha256();

  void update(std::string_view bytes);
  // The 32-byte digest. The object must not be used afterwards.
  std::array<std::uint8_t, 32> finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> m_state;
  std::array<std::uint8_t, 64> m_block{};
  std::size_t m_filled = 0;
  std::uint64_t m_length = 0;  // bytes fed so far
};

// Each byte as two lowercase hexadecimal digits, in order (a digest gives 64).
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace engine
