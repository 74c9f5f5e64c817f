// SHA-256 against the published test vectors, whole and fed in pieces.
#include "base/sha256.h"

#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

// Hashes a text with a single update and returns the digest in hex. The known vectors check this
// one-call path first, and the test of split input then uses it as the reference for two updates
// on a fresh hasher.
std::string digest_of(std::string_view text) {
  Sha256 digest;
  digest.update(text);
  return to_hex(digest.finish());
}

TEST(Sha256Test, KnownVectors) {
  struct Case {
    std::string input;
    std::string_view expected;
    const char* why;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "empty: padding only"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "one block"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
       "56 bytes: the length spills into a second block"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "a million bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(digest_of(c.input), c.expected);
  }
}

TEST(Sha256Test, PiecesGiveTheSameDigestAsTheWhole) {
  std::string text;
  // 37 is odd, so the byte values repeat only after 256 steps and neighbouring 64-byte blocks
  // differ.
  for (int i = 0; i < 300; ++i)
    text += static_cast<char>(i * 37 + 11);
  // Padding needs one marker byte and eight length bytes: 55 + 9 = 64 just fills a block, while 56
  // needs another. 119 and 120 repeat this edge one block later.
  for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    std::string_view whole = std::string_view(text).substr(0, length);
    std::string expected = digest_of(whole);
    // The step grows with the cut (0, 1, 2, 3, 5, 7, 10, 14, ...), so early cuts are dense and
    // long inputs stay quick.
    for (std::size_t cut = 0; cut <= length; cut += 1 + cut / 3) {
      SCOPED_TRACE(std::to_string(length) + " cut at " + std::to_string(cut));
      Sha256 digest;
      digest.update(whole.substr(0, cut));
      digest.update(whole.substr(cut));
      EXPECT_EQ(to_hex(digest.finish()), expected);
    }
  }
}

}  // namespace
}  // namespace base
