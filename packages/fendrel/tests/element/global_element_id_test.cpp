// Global element ids: equality of paths, shared copies and the bytes behind
// the accessibility node id.
#include "fendrel/element/global_element_id.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "base/siphash.h"

namespace fendrel {

static GlobalElementId global(std::initializer_list<ElementId> ids) {
  return GlobalElementId(std::span<const ElementId>(ids.begin(), ids.size()));
}

namespace {

// Builds the byte string that a node id must hash, written out by hand.
class Bytes {
 public:
  Bytes& u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
      m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes& u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes& raw(std::string_view text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& text(std::string_view text) {
    raw(text);
    m_bytes.push_back(0xFF);
    return *this;
  }
  std::uint64_t hash() const { return base::siphash13(m_bytes); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace

TEST(GlobalElementId, NodeIdHashesTheLengthThenEachTagAndPayload) {
  ElementId::Uuid uuid;
  for (std::size_t i = 0; i < 16; ++i)
    uuid.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  ElementId::OpaqueId opaque;
  for (std::size_t i = 0; i < 20; ++i)
    opaque.bytes[i] = static_cast<std::uint8_t>(i);
  std::string uuid_bytes(uuid.bytes.begin(), uuid.bytes.end());
  std::string opaque_bytes(opaque.bytes.begin(), opaque.bytes.end());

  struct Case {
    GlobalElementId id;
    Bytes expected;
    const char* why;
  };
  const Case cases[] = {
      {global({"a"}), Bytes().u64(1).u64(2).text("a"), "a name: tag 2, the text and 0xFF"},
      {global({"a", 3}), Bytes().u64(2).u64(2).text("a").u64(1).u64(3), "a path of two, outermost first"},
      {global({ElementId::view({2, 1})}), Bytes().u64(1).u64(0).u64(0x0000000100000002ULL),
       "view: version high, index low"},
      {global({ElementId::focus_handle({7, 3})}), Bytes().u64(1).u64(4).u64(0x0000000300000007ULL),
       "focus handle: version high, index low"},
      {global({ElementId::uuid(uuid)}), Bytes().u64(1).u64(3).raw(uuid_bytes), "uuid: 16 bytes, no length"},
      {global({ElementId::named_integer("item"_ss, 3)}), Bytes().u64(1).u64(5).text("item").u64(3),
       "named integer: text, then number"},
      // c: after "a", (0 + 1) rotated right by 2; after "bc", (c + 2) rotated right by 2.
      {global({ElementId::path(std::filesystem::path("a/bc"))}),
       Bytes().u64(1).u64(6).raw("a").raw("bc").u64(0x8000000000000000ULL | 0x1000000000000000ULL),
       "path: the runs, then the checksum of their lengths"},
      {global({ElementId::path(std::filesystem::path("./x"))}),
       Bytes().u64(1).u64(6).raw(".").raw("x").u64(0x1000000000000000ULL | 0x4000000000000000ULL),
       "path: a leading \".\" run is included"},
      {global({ElementId::code_location({"src/a.cpp", 12, 5})}),
       Bytes().u64(1).u64(7).text("src/a.cpp").u32(12).u32(5), "code location: file, line, column"},
      {global({ElementId::named_child(ElementId::name("list"_ss), "row"_ss)}),
       Bytes().u64(1).u64(8).u64(2).text("list").text("row"), "named child: the parent's whole encoding first"},
      {global({ElementId::opaque(opaque)}), Bytes().u64(1).u64(9).u64(20).raw(opaque_bytes),
       "opaque: its length, then the bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.id.a11y_node_id(), c.expected.hash());
  }
}

TEST(GlobalElementId, NodeIdsOfEqualAndDifferentPaths) {
  const auto path_id = [](const char* text) { return global({"files", ElementId::path(std::filesystem::path(text))}); };
  EXPECT_EQ(path_id("a/b").a11y_node_id(), path_id("a//b").a11y_node_id());
  EXPECT_EQ(path_id("a/b").a11y_node_id(), path_id("a/./b").a11y_node_id());
  EXPECT_EQ(path_id("a/b"), path_id("a//b"));
  EXPECT_EQ(path_id("a/b"), path_id("a/./b"));
  EXPECT_NE(path_id("ab").a11y_node_id(), path_id("a/b").a11y_node_id()) << "the checksum tells the runs apart";

  EXPECT_NE(global({5}).a11y_node_id(), global({ElementId::named_integer(""_ss, 5)}).a11y_node_id())
      << "tag and text are part of the bytes";
  EXPECT_NE(global({"a", "b"}).a11y_node_id(), global({"ab"}).a11y_node_id());
  EXPECT_NE(global({"a"}).a11y_node_id(), global({"a", "a"}).a11y_node_id());

  // The same path built again, as in the next frame, gives the same node id.
  EXPECT_EQ(global({"panel", ElementId::view({1, 1}), 3}).a11y_node_id(),
            global({"panel", ElementId::view({1, 1}), 3}).a11y_node_id());
}

TEST(GlobalElementId, EqualityByLengthAndPairwiseIds) {
  struct Case {
    GlobalElementId a;
    GlobalElementId b;
    bool equal;
    const char* why;
  };
  const Case cases[] = {
      {global({"a", 3}), global({"a", 3}), true, "same ids"},
      {global({"a", 3}), global({"a"}), false, "a prefix is another path"},
      {global({"a", 3}), global({3, "a"}), false, "order matters"},
      {global({"a", 3}), global({"a", 4}), false, "an inner id differs"},
      {GlobalElementId(), global({}), true, "empty paths"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.a == c.b, c.equal);
    if (c.equal) {
      EXPECT_EQ(std::hash<GlobalElementId>{}(c.a), std::hash<GlobalElementId>{}(c.b));
    }
  }

  std::unordered_map<GlobalElementId, int> states;
  states[global({"list", 1})] = 10;
  states[global({"list", 2})] = 20;
  EXPECT_EQ(states.at(global({"list", 1})), 10) << "a path built again finds its state";
  EXPECT_EQ(states.count(global({"list", 3})), 0u);
}

TEST(GlobalElementId, BuiltFromTheIdStackAndValidAfterThePop) {
  // The window's id stack, as elements push and pop while they run.
  std::vector<ElementId> stack;
  stack.push_back("a");
  const GlobalElementId outer(stack);
  stack.push_back(3);
  const GlobalElementId inner(stack);
  // An element without an id pushes nothing; its identified child follows a directly.
  stack.pop_back();
  stack.push_back(ElementId::named_integer("row"_ss, 1));
  const GlobalElementId cousin(stack);
  stack.clear();

  EXPECT_EQ(outer, global({"a"}));
  EXPECT_EQ(inner, global({"a", 3}));
  EXPECT_EQ(cousin, global({"a", ElementId::named_integer("row"_ss, 1)}));
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner.back(), ElementId(3));

  GlobalElementId copy = inner;
  EXPECT_EQ(copy.path().data(), inner.path().data()) << "a copy shares the one block";
  GlobalElementId moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from id is empty
  EXPECT_EQ(moved, inner);
  moved = outer;
  EXPECT_EQ(moved, outer);
}

// A borrowed id reads as its owner's path but holds no count: dropping it
// leaves the block to the owner, and only its copies keep the path alive.
// A count taken or given back wrongly shows here as a use after free.
TEST(GlobalElementId, ABorrowedIdHoldsNoCountAndItsCopiesDo) {
  GlobalElementId owner = global({"a", 3});
  for (int i = 0; i < 3; ++i) {
    const GlobalElementId dropped = GlobalElementId::borrowed(owner);
    EXPECT_EQ(dropped, owner);
  }
  GlobalElementId borrowed = GlobalElementId::borrowed(owner);
  EXPECT_TRUE(borrowed.same_block(owner));
  EXPECT_EQ(borrowed.size(), 2u);
  EXPECT_EQ(borrowed.back(), ElementId(3));
  EXPECT_EQ(borrowed.a11y_node_id(), owner.a11y_node_id());
  EXPECT_EQ(std::hash<GlobalElementId>{}(borrowed), std::hash<GlobalElementId>{}(owner));
  EXPECT_TRUE(GlobalElementId::borrowed(GlobalElementId()).empty());

  GlobalElementId moved = std::move(borrowed);
  EXPECT_TRUE(borrowed.empty());  // NOLINT(bugprone-use-after-move): a moved-from id is empty
  EXPECT_EQ(moved, owner);
  GlobalElementId frame_copy = moved.copy_for_frame();
  EXPECT_TRUE(frame_copy.same_block(owner)) << "a frame's copy of a borrowed id borrows too";
  const GlobalElementId counted = moved;
  moved = GlobalElementId();
  frame_copy = GlobalElementId();

  // The borrowers are gone without a count; the owner's and the copy's
  // counts are all the block has.
  owner = GlobalElementId();
  EXPECT_EQ(counted, global({"a", 3}));

  // A frame's copy of a counted id counts.
  GlobalElementId second = global({"b"});
  const GlobalElementId counted_too = second.copy_for_frame();
  second = GlobalElementId();
  EXPECT_EQ(counted_too.back(), ElementId("b"));
}

}  // namespace fendrel
