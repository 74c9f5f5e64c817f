// SipHash-1-3 over a byte stream.
#include "base/siphash.h"

#include <bit>
#include <cstring>

namespace base {

// Mixes the four state words in place. The order of the steps is part of the algorithm: changing
// it changes the hashes.
static void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

// Copies with memcpy because the address may be unaligned. The swap makes the word equal to the
// one write_bytes builds by shifting single bytes into the tail.
static std::uint64_t load_le64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = std::byteswap(word);
  return word;
}

SipHasher13::SipHasher13(std::uint64_t key0, std::uint64_t key1)
    : m_v0(key0 ^ 0x736f6d6570736575ULL),
      m_v1(key1 ^ 0x646f72616e646f6dULL),
      m_v2(key0 ^ 0x6c7967656e657261ULL),
      m_v3(key1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t word) {
  m_v3 ^= word;
  sip_round(m_v0, m_v1, m_v2, m_v3);
  m_v0 ^= word;
}

void SipHasher13::write_bytes(std::span<const std::uint8_t> bytes) {
  m_length += bytes.size();
  std::size_t at = 0;
  // Top up a partial word first.
  while (m_tail_length != 0 && at < bytes.size()) {
    // The first byte goes lowest: with 3 bytes held, the next is shifted by 24 bits.
    m_tail |= std::uint64_t{bytes[at++]} << (8 * m_tail_length);
    if (++m_tail_length == 8) {
      compress(m_tail);
      m_tail = 0;
      m_tail_length = 0;
    }
  }
  // Here the tail is empty or the input is used up. With 3 bytes held and 20 written, 5 complete
  // the tail, 8 are compressed here and 7 become the new tail.
  for (; at + 8 <= bytes.size(); at += 8)
    compress(load_le64(bytes.data() + at));
  for (; at < bytes.size(); ++at)
    m_tail |= std::uint64_t{bytes[at]} << (8 * m_tail_length++);
}

void SipHasher13::write_bytes(std::string_view bytes) {
  write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void SipHasher13::write_u8(std::uint8_t value) {
  write_bytes(std::span<const std::uint8_t>(&value, 1));
}

void SipHasher13::write_u32(std::uint32_t value) {
  std::uint8_t bytes[4];
  // Shifts give the low byte first on any machine: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  write_bytes(bytes);
}

void SipHasher13::write_u64(std::uint64_t value) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  write_bytes(bytes);
}

void SipHasher13::write_text(std::string_view text) {
  write_bytes(text);
  write_u8(0xFF);
}

std::uint64_t SipHasher13::finish() const {
  // Works on copies, so the stream can be continued after a hash is taken.
  std::uint64_t v0 = m_v0;
  std::uint64_t v1 = m_v1;
  std::uint64_t v2 = m_v2;
  std::uint64_t v3 = m_v3;
  // The last word carries the low byte of the total length in its top byte.
  const std::uint64_t last = (m_length << 56) | m_tail;
  // The tail holds at most 7 bytes, which leaves the top byte free for the length. Without it, "a"
  // and "a" plus a zero byte would end in the same word.
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t key0, std::uint64_t key1) {
  SipHasher13 hasher(key0, key1);
  hasher.write_bytes(bytes);
  return hasher.finish();
}

}  // namespace base
