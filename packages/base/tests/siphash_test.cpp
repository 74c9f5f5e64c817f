// SipHash-1-3 against reference values, split writes, and the byte form of
// integers and texts.
#include "base/siphash.h"

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace base {

// A second, deliberately plain SipHash with the round counts as parameters,
// written straight from the algorithm's definition so that it shares no code
// with the streaming hasher. With 2 and 4 rounds it must reproduce the
// published SipHash-2-4 vectors, which vouches for it as a reference for 1-3.
static std::uint64_t reference_siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                                const std::vector<std::uint8_t>& message) {
  std::uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                        k1 ^ 0x7465646279746573ULL};
  // The comma operator runs these steps strictly from left to right, and each reads what the one
  // before it wrote, so they cannot be reordered within a line.
  auto round = [&] {
    v[0] += v[1], v[1] = std::rotl(v[1], 13), v[1] ^= v[0], v[0] = std::rotl(v[0], 32);
    v[2] += v[3], v[3] = std::rotl(v[3], 16), v[3] ^= v[2];
    v[0] += v[3], v[3] = std::rotl(v[3], 21), v[3] ^= v[0];
    v[2] += v[1], v[1] = std::rotl(v[1], 17), v[1] ^= v[2], v[2] = std::rotl(v[2], 32);
  };
  // The word goes into v[3] before the rounds and into v[0] after them; both halves are part of
  // the algorithm.
  auto absorb = [&](std::uint64_t m) {
    v[3] ^= m;
    for (int i = 0; i < c_rounds; ++i)
      round();
    v[0] ^= m;
  };
  const std::size_t n = message.size();
  // Rounds down to full 8-byte words: 15 bytes give 8, which leaves 7 for the last word.
  const std::size_t whole = n / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Going from the highest byte down leaves message[i] in the lowest 8 bits, so the word is
    // little-endian whatever the host's byte order.
    for (int j = 7; j >= 0; --j)
      m = (m << 8) | message[i + static_cast<std::size_t>(j)];
    absorb(m);
  }
  // The last word carries the length modulo 256 in its top byte and the 0 to 7 leftover bytes
  // below it. It is absorbed even when nothing is left over, so an empty message still takes one
  // word. For 15 bytes, the top byte is 0x0f and bytes 8 to 14 fill the other seven; for 300, the
  // top byte is 300 - 256 = 44.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t j = whole; j < n; ++j)
    last |= std::uint64_t{message[j]} << (8 * (j - whole));
  absorb(last);
  v[2] ^= 0xff;
  for (int i = 0; i < d_rounds; ++i)
    round();
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

static std::vector<std::uint8_t> counting_bytes(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The key 00 01 02 … 0f of the published vectors, as two little-endian halves.
constexpr std::uint64_t counting_key0 = 0x0706050403020100ULL;
constexpr std::uint64_t counting_key1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash, ReferenceMatchesThePublishedSipHash24Vectors) {
  struct Case {
    std::size_t length;
    std::uint64_t expected;
  };
  // Messages 00 01 … (length − 1) under the counting key.
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {2, 0x0d6c8009d9a94f5aULL},
      {3, 0x85676696d7fb7e2dULL}, {4, 0xcf2794e0277187b7ULL}, {8, 0x93f5f5799a932462ULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(reference_siphash(2, 4, counting_key0, counting_key1, counting_bytes(c.length)), c.expected);
  }
}

TEST(SipHash, SipHash13Vectors) {
  struct Case {
    std::size_t length;
    std::uint64_t zero_key;      // also CPython's siphash13 string hash with PYTHONHASHSEED=0
    std::uint64_t counting_key;
  };
  // Lengths around the 8-byte word edges: empty, partial words, whole words.
  const Case cases[] = {
      {0, 0xd1fba762150c532cULL, 0xabac0158050fc4dcULL},  {1, 0x68a914128e01e473ULL, 0xc9f49bf37d57ca93ULL},
      {3, 0x4d4c9a4a8ef6e0adULL, 0x8bf80ab8e7ddf7fbULL},  {7, 0x2f098ab0c751325aULL, 0xd3927d989bb11140ULL},
      {8, 0xead411e67ebe2eeaULL, 0x369095118d299a8eULL},  {9, 0x75927f9d95124362ULL, 0x25a48eb36c063de4ULL},
      {15, 0xf30eb725bb91c9eaULL, 0xd320d86d2a519956ULL}, {16, 0x8972188433a5c5b7ULL, 0xcc4fdd1a7d908b66ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<std::uint8_t> message = counting_bytes(c.length);
    // Called without keys, the hash must equal the zero-key column, which the reference below
    // reproduces with both keys given as 0. Checking hasher and reference against the same
    // constants ties the two together before the split test relies on the reference alone.
    EXPECT_EQ(siphash13(message), c.zero_key);
    EXPECT_EQ(siphash13(message, counting_key0, counting_key1), c.counting_key);
    EXPECT_EQ(reference_siphash(1, 3, 0, 0, message), c.zero_key);
    EXPECT_EQ(reference_siphash(1, 3, counting_key0, counting_key1, message), c.counting_key);
  }
}

TEST(SipHash, SplitWritesGiveTheHashOfTheWholeStream) {
  const std::vector<std::uint8_t> message = counting_bytes(300);  // the length byte wraps past 255
  for (std::size_t length : {0u, 5u, 8u, 23u, 256u, 300u}) {
    const std::vector<std::uint8_t> whole(message.begin(), message.begin() + static_cast<long>(length));
    const std::uint64_t expected = reference_siphash(1, 3, counting_key0, counting_key1, whole);
    // Up to 24 bytes, every pair of cuts is tried. Longer streams step by 7 and 11, both odd, so
    // the cuts still fall at varying offsets within the 8-byte words.
    for (std::size_t first = 0; first <= length; first += (length > 24 ? 7 : 1)) {
      for (std::size_t second = first; second <= length; second += (length > 24 ? 11 : 1)) {
        SCOPED_TRACE(::testing::Message() << length << " split at " << first << " and " << second);
        SipHasher13 hasher(counting_key0, counting_key1);
        const std::span<const std::uint8_t> bytes(whole);
        // The three writes cover [0, first), [first, second) and [second, length). When cuts
        // coincide or sit at an end, some pieces are empty, and those must leave the hash
        // unchanged.
        hasher.write_bytes(bytes.subspan(0, first));
        hasher.write_bytes(bytes.subspan(first, second - first));
        hasher.write_bytes(bytes.subspan(second));
        // ASSERT ends the test at the first wrong split, where EXPECT could report hundreds of
        // them.
        ASSERT_EQ(hasher.finish(), expected);
      }
    }
  }
}

TEST(SipHash, IntegersAreLittleEndianAndTextsEndWithFF) {
  SipHasher13 structured;
  structured.write_u64(0x0102030405060708ULL);
  structured.write_u32(0x0a0b0c0dU);
  structured.write_text("hé");
  structured.write_text("");
  structured.write_u8(0x42);
  const std::uint64_t first = structured.finish();
  EXPECT_EQ(first, structured.finish()) << "finish leaves the hasher as it was";

  const std::vector<std::uint8_t> bytes = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // u64
                                           0x0d, 0x0c, 0x0b, 0x0a,                          // u32
                                           'h',  0xc3, 0xa9, 0xff,                          // "hé"
                                           0xff,                                            // ""
                                           0x42};
  // The five writes form one stream of 8 + 4 + 4 + 1 + 1 = 18 bytes with no padding between the
  // fields, so the length byte must count 18 as well.
  EXPECT_EQ(first, reference_siphash(1, 3, 0, 0, bytes));

  // The streams are 61 62 ff 63 ff and 61 ff 62 63 ff; without the end bytes both would be 61 62
  // 63. The byte ff never occurs in UTF-8, so it cannot be mistaken for text.
  SipHasher13 ab_c;
  ab_c.write_text("ab");
  ab_c.write_text("c");
  SipHasher13 a_bc;
  a_bc.write_text("a");
  a_bc.write_text("bc");
  EXPECT_NE(ab_c.finish(), a_bc.finish()) << "the end byte keeps adjacent texts apart";
}

}  // namespace base
