// SipHash-1-3, a keyed 64-bit hash, with the writers that give integers and
// texts a fixed byte form, so that a hash of structured data is the same on
// every machine and in every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

// Hashes a stream of bytes with SipHash-1-3 (one compression round per
// 8-byte word, three finalisation rounds) under a 128-bit key given as two
// 64-bit halves. Writes may be split anywhere: the result depends only on
// the bytes written, in order.
//
// Byte form of structured values: integers are written little-endian at
// their full width; a text is its UTF-8 bytes followed by one 0xFF byte,
// which can never occur in UTF-8, so adjacent texts cannot run together.
//
// Threading: plain value.
class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t key0 = 0, std::uint64_t key1 = 0);

  void write_bytes(std::span<const std::uint8_t> bytes);
  void write_bytes(std::string_view bytes);
  void write_u8(std::uint8_t value);
  void write_u32(std::uint32_t value);
  void write_u64(std::uint64_t value);
  // The text's bytes, then 0xFF.
  void write_text(std::string_view text);

  // The hash of everything written so far; the hasher may go on.
  [[nodiscard]] std::uint64_t finish() const;

 private:
  void compress(std::uint64_t word);

  std::uint64_t m_v0;
  std::uint64_t m_v1;
  std::uint64_t m_v2;
  std::uint64_t m_v3;
  std::uint64_t m_tail = 0;       // bytes not yet compressed, little-endian
  std::size_t m_tail_length = 0;  // 0..7
  std::uint64_t m_length = 0;     // bytes written in all
};

// SipHash-1-3 of `bytes` in one call.
[[nodiscard]] std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t key0 = 0,
                                      std::uint64_t key1 = 0);

}  // namespace base
