// SharedString: its three forms, O(1) copies, byte equality and hashing
// across forms, and copies released on other threads.
#include "fendrel/shared_string/shared_string.h"

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Checks SharedString by its form, its bytes and the address data() returns, then
// SharedStringBuffer, which hands out SharedString prefixes of a growing text. An equal data()
// pointer is the proof that bytes are shared and not copied, while plain std::string values beside
// the objects give the expected content. The threaded tests drop or read shared text while another
// thread goes on working, so they say most when run under a sanitizer.
std::string text_of(std::size_t size, char c) { return std::string(size, c); }

TEST(SharedString, FormFollowsLengthAndOrigin) {
  // The two lengths are the two sides of the inline limit: 23 bytes is the longest inline text, 24
  // the shortest on the heap. The string_views in the table point into these strings, so both must
  // outlive it.
  const std::string k_23 = text_of(23, 'a');
  const std::string k_24 = text_of(24, 'b');
  struct Case {
    SharedString text;
    SharedString::Form form;
    std::string_view bytes;
    const char* why;
  };
  // The text with a zero byte is given an explicit length of 3; built from the bare pointer, the
  // view would stop at the zero and hold only "a".
  const Case cases[] = {
      {SharedString(), SharedString::Form::Inline, "", "empty"},
      {SharedString(k_23), SharedString::Form::Inline, k_23, "23 bytes fit inline"},
      {SharedString(k_24), SharedString::Form::Heap, k_24, "24 bytes go to the heap"},
      {"x"_ss, SharedString::Form::Static, "x", "a literal is kept by reference, however short"},
      {SharedString::from_static(k_24), SharedString::Form::Static, k_24, "from_static"},
      {SharedString(std::string_view("a\0b", 3)), SharedString::Form::Inline, std::string_view("a\0b", 3),
       "zero bytes are text like any other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.text.form(), c.form);
    EXPECT_EQ(c.text.view(), c.bytes);
    EXPECT_EQ(c.text.size(), c.bytes.size());
    SharedString copy = c.text;
    EXPECT_EQ(copy.form(), c.form) << "a copy keeps the form";
    EXPECT_EQ(copy, c.text);
  }
}

TEST(SharedString, CopiesShareTheBytesOfThePointerForms) {
  const std::string k_24 = text_of(24, 'b');
  // The text needs at least 24 bytes here: an inline string carries its bytes in itself, so its
  // copy would have another data() address.
  SharedString heap(k_24);
  SharedString copy = heap;
  EXPECT_EQ(copy.data(), heap.data()) << "no bytes copied";
  SharedString literal = "static text"_ss;
  EXPECT_EQ(SharedString(literal).data(), literal.data());

  // The move hands over the pointer to the block, so moved still shows the address that heap has,
  // and the source is left as an empty string.
  SharedString moved = std::move(copy);
  EXPECT_EQ(moved.data(), heap.data());
  EXPECT_TRUE(copy.empty()) << "a moved-from string is empty";  // NOLINT(bugprone-use-after-move)

  // One variable is taken from inline to heap, through self-assignment, and back to inline. Giving
  // up its share at "tiny" must leave the block alive for heap and moved, which the swap then
  // shows by bringing the 24 bytes back.
  SharedString assigned("short");
  assigned = heap;
  EXPECT_EQ(assigned.view(), k_24);
  assigned = assigned;  // self-assignment keeps the text and its count
  EXPECT_EQ(assigned.view(), k_24);
  assigned = SharedString("tiny");
  EXPECT_EQ(assigned, "tiny");
  swap(assigned, moved);
  EXPECT_EQ(assigned.view(), k_24);
  EXPECT_EQ(moved, "tiny");
}

TEST(SharedString, EqualityOrderAndHashLookAtBytesOnly) {
  const std::string long_text = text_of(40, 'z');
  // Each pair holds the same bytes in two objects: inline and static, heap and static, two
  // separate heap blocks, and the empty text as inline and static.
  const std::pair<SharedString, SharedString> same[] = {
      {SharedString("abc"), "abc"_ss},
      {SharedString(long_text), SharedString::from_static(long_text)},
      {SharedString(long_text), SharedString(long_text)},
      {SharedString(), ""_ss},
  };
  std::hash<SharedString> hash;
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(a.view());
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));
    // The hash must be the one std::string_view gives for the same bytes, which also makes it
    // independent of the form.
    EXPECT_EQ(hash(a), std::hash<std::string_view>{}(a.view()));
  }
  EXPECT_NE(SharedString("abc"), "abd"_ss);
  EXPECT_LT(SharedString("abc"), "abd"_ss);
  EXPECT_LT(SharedString(text_of(23, 'a')), SharedString(text_of(24, 'b'))) << "inline before heap by bytes";

  // The set stores an inline and a heap string and is asked with static ones. A lookup succeeds
  // only if hash and equality both ignore the form.
  std::unordered_set<SharedString> set{SharedString("one"), SharedString(long_text)};
  EXPECT_TRUE(set.contains("one"_ss));
  EXPECT_TRUE(set.contains(SharedString::from_static(long_text)));
  EXPECT_EQ(fmt::format("[{}]", "one"_ss), "[one]");
  // The iteration order of an unordered_set is unspecified, so the check holds for either element:
  // neither is empty.
  std::string_view view = set.begin()->view();
  EXPECT_FALSE(view.empty());
}

TEST(SharedString, CopiesMayBeMadeAndDroppedOnAnyThread) {
  // 100 bytes put the text on the heap, where copies share one block. The unique_ptr lets the
  // original be destroyed at a chosen point, before the threads are joined.
  auto original = std::make_unique<SharedString>(std::string(100, 'q'));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The capture copies the string on the spawning thread while the original still exists, so no
    // thread ever reads *original itself.
    threads.emplace_back([copy = *original] {
      std::vector<SharedString> copies;
      // With four threads this makes 2000 copies of one block, taken and dropped concurrently;
      // each must still point at the same bytes.
      for (int i = 0; i < 500; ++i)
        copies.push_back(copy);
      for (const SharedString& each : copies)
        EXPECT_EQ(each.data(), copy.data());
    });
  }
  // The original goes while the threads still hold copies; the last copy,
  // on whichever thread, frees the block (ASan reports a leak or a use
  // after free otherwise).
  original.reset();
  // Each thread must be joined before the vector goes, since destroying a joinable std::thread
  // terminates the program.
  for (std::thread& thread : threads)
    thread.join();
}

// Prefixes handed out share the block and never change, through growth,
// moves and the buffer's end; only the bytes are compared.
TEST(SharedStringBuffer, PrefixesShareTheBlockAndKeepTheirText) {
  SharedStringBuffer buffer;
  EXPECT_TRUE(buffer.text().empty());
  std::string expected;
  std::vector<std::pair<SharedString, std::string>> taken;
  for (int i = 0; i < 2000; ++i) {
    const std::string piece = fmt::format("piece {} ", i);
    buffer.append(piece);
    expected += piece;
    // Prefixes are taken at i = 0, 37, 74 and so on up to 1998, 55 in all, the first of them the 8
    // bytes of "piece 0 ". Each is kept with a copy of the text as it was then.
    if (i % 37 == 0)
      taken.emplace_back(buffer.text(), expected);
  }
  EXPECT_EQ(buffer.view(), expected);
  const SharedString whole = buffer.text();
  EXPECT_EQ(whole.form(), SharedString::Form::Heap);
  EXPECT_EQ(whole.data(), buffer.view().data()) << "the prefix copies nothing";
  buffer.append("");
  EXPECT_EQ(buffer.size(), expected.size());

  // From here the grown text changes owner, is appended to and is then replaced by a short one.
  // whole and the prefixes in taken must keep their bytes through all of it, which the comparisons
  // at the end check.
  SharedStringBuffer moved = std::move(buffer);
  moved.append("tail");
  moved = SharedStringBuffer("short");
  EXPECT_EQ(moved.text().form(), SharedString::Form::Inline);
  moved.assign(std::string(100, 'z'));
  EXPECT_EQ(moved.text(), std::string(100, 'z'));
  moved = SharedStringBuffer();
  for (const auto& [prefix, text] : taken)
    EXPECT_EQ(prefix, text);
  EXPECT_EQ(whole, expected);
}

// Another thread reads the prefixes it is handed while the owner goes on
// appending: the sanitizer build would see a race on written bytes.
TEST(SharedStringBuffer, PrefixesMayBeReadOnAnotherThreadWhileTheTextGrows) {
  SharedStringBuffer buffer;
  // handed is filled before the thread starts and only read afterwards, so the buffer's own memory
  // is the one thing both threads may touch at once.
  std::vector<SharedString> handed;
  for (int i = 0; i < 200; ++i) {
    buffer.append(std::string(97, static_cast<char>('a' + i % 26)));
    handed.push_back(buffer.text());
  }
  std::thread reader([&] {
    for (std::size_t i = 0; i < handed.size(); ++i) {
      // Piece i adds 97 equal letters, so prefix i has 97 × (i + 1) bytes and ends in its own
      // letter: for i = 2 that is 291 bytes ending in 'c'. On a wrong size the ASSERT leaves the
      // lambda before back() is called.
      ASSERT_EQ(handed[i].size(), 97 * (i + 1));
      EXPECT_EQ(handed[i].view().back(), static_cast<char>('a' + i % 26));
    }
  });
  // This adds 20000 bytes to the 19400 already there, while the reader may still be inside the
  // earlier ones.
  for (int i = 0; i < 2000; ++i)
    buffer.append("more text ");
  // The lambda captures handed by reference, so the thread must end before this scope does.
  reader.join();
}

}  // namespace
}  // namespace fendrel
