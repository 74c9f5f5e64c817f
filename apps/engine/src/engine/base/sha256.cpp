// SHA-256 as FIPS 180-4 section 6.2 gives it.
#include "engine/base/sha256.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// One constant per round, added into t1 by compress. The order matters as much as the values,
// since the round number is the index.
constexpr std::array<std::uint32_t, 64> k_rounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

}  // namespace

// `n` must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value. The callers here use 2 to 25.
static std::uint32_t rotate_right(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes one block into m_state. `block` must point at 64 readable bytes; m_filled and m_length are
// left alone, so update can pass the caller's memory as well as m_block.
void Sha256::compress(const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Words are big-endian whatever the machine: bytes 61 62 63 80 (hex) become 0x61626380. Each
    // byte is widened to unsigned first, because shifting a promoted int by 24 could reach its
    // sign bit.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  // Each later word needs words 2, 7, 15 and 16 places back, so the schedule is filled in
  // ascending order. Sums wrap modulo 2^32, as the algorithm requires.
  for (int i = 16; i < 64; ++i) {
    std::uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
    std::uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  std::uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    std::uint32_t choose = (e & f) ^ (~e & g);
    std::uint32_t t1 = h + sum1 + choose + k_rounds[static_cast<std::size_t>(i)] + w[i];
    std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    std::uint32_t t2 = sum0 + majority;
    // The variables shift down starting from h, so that each is read before it is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
  m_state[4] += e;
  m_state[5] += f;
  m_state[6] += g;
  m_state[7] += h;
}

void Sha256::update(std::string_view bytes) {
  auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  m_length += left;
  // A partial block left by an earlier call is topped up first. With 60 bytes held and 10
  // arriving, 4 complete the block and 6 go on to the code below.
  if (m_filled > 0) {
    std::size_t take = std::min(left, m_block.size() - m_filled);
    std::memcpy(m_block.data() + m_filled, p, take);
    m_filled += take;
    p += take;
    left -= take;
    // The input ran out before the block was full. Going on would compress an incomplete block and
    // lose count of the bytes held.
    if (m_filled < m_block.size())
      return;
    compress(m_block.data());
    m_filled = 0;
  }
  // Whole blocks are hashed straight from the input without a copy through m_block.
  for (; left >= 64; p += 64, left -= 64)
    compress(p);
  // Fewer than 64 bytes are left, so m_filled stays below the block size between calls; finish
  // relies on that for its first padding byte.
  std::memcpy(m_block.data(), p, left);
  m_filled = left;
}

std::array<std::uint8_t, 32> Sha256::finish() {
  // The length goes into the padding in bits. Padding is written to m_block directly and not
  // through update, so it is not counted.
  std::uint64_t bits = m_length * 8;
  // Padding: one bit, zeros up to 56 bytes into a block, then the length.
  m_block[m_filled++] = 0x80;
  // The last 8 bytes of the final block hold the length. A 55-byte message fills 56 bytes with its
  // marker and fits in one block; a 56-byte one fills 57 and needs a second.
  if (m_filled > 56) {
    std::memset(m_block.data() + m_filled, 0, m_block.size() - m_filled);
    compress(m_block.data());
    m_filled = 0;
  }
  std::memset(m_block.data() + m_filled, 0, 56 - m_filled);
  // The length is stored most significant byte first, like the message words.
  for (int i = 0; i < 8; ++i)
    m_block[static_cast<std::size_t>(56 + i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  compress(m_block.data());
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
  }
  return digest;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

}  // namespace engine
