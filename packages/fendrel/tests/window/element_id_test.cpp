// Element ids: which ids are equal, their text forms, and what copies share.
#include "fendrel/window/element_id.h"

#include <filesystem>
#include <memory>
#include <source_location>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {

// Element ids are checked as values: tables of cases cover equality with hashing, path comparison
// and text forms, and direct checks cover shared payloads and refused input. The loops put a row's
// reason in the failure trace, so a broken rule is named without a debugger. The two counting
// helpers fill byte payloads from a start value, so different starts give different ids and the
// expected text is easy to follow. Equality and text are separate matters: equal paths may print
// differently, and unequal ids may print alike.
static ElementId::Uuid uuid_counting_from(std::uint8_t first) {
  ElementId::Uuid uuid;
  for (std::size_t i = 0; i < uuid.bytes.size(); ++i)
    uuid.bytes[i] = static_cast<std::uint8_t>(first + i);
  return uuid;
}

// The cast wraps the count at 256: starting from 0xf0, the sixteenth byte is 0xff and the
// seventeenth is 0, which the text forms below rely on.
static ElementId::OpaqueId opaque_counting_from(std::uint8_t first) {
  ElementId::OpaqueId opaque;
  for (std::size_t i = 0; i < opaque.bytes.size(); ++i)
    opaque.bytes[i] = static_cast<std::uint8_t>(first + i);
  return opaque;
}

TEST(ElementId, EqualityOfEveryForm) {
  // The same file text at two addresses: locations compare by text.
  static const std::string file_a = "src/list.cpp";
  // Two equal literals could be merged into one address, and a comparison by pointer would then
  // pass unnoticed. Separate std::string objects have separate buffers.
  static const std::string file_b = "src/list.cpp";
  const ElementId shared_parent = ElementId::name("list"_ss);
  struct Case {
    ElementId a;
    ElementId b;
    bool equal;
    const char* why;
  };
  // Many unequal pairs differ in one part alone, so a failing row points to the part that was
  // ignored; the code locations vary column, line and file in turn. Bare numbers and string
  // literals reach ElementId by implicit conversion, so those rows test the conversion as well.
  const Case cases[] = {
      {ElementId::view({2, 1}), ElementId::view({2, 1}), true, "view: same index and version"},
      {ElementId::view({2, 1}), ElementId::view({2, 3}), false, "view: another version of the slot"},
      {ElementId::view({2, 1}), ElementId::focus_handle({2, 1}), false, "view and focus handle: different forms"},
      {ElementId::focus_handle({4, 1}), ElementId::focus_handle({4, 1}), true, "focus handle: same key"},
      {ElementId::focus_handle({4, 1}), ElementId::focus_handle({5, 1}), false, "focus handle: another slot"},
      {5, ElementId::integer(5), true, "a number converts to an integer id"},
      {5, 6, false, "integer: different numbers"},
      {5, ElementId::named_integer(""_ss, 5), false, "integer 5 is not the named integer (\"\", 5)"},
      {5, "5", false, "integer 5 is not the name \"5\""},
      {"row", ElementId::name("row"_ss), true, "name: equal texts in different string forms"},
      {"row", "rows", false, "name: different texts"},
      {ElementId::uuid(uuid_counting_from(0)), ElementId::uuid(uuid_counting_from(0)), true, "uuid: equal bytes"},
      {ElementId::uuid(uuid_counting_from(0)), ElementId::uuid(uuid_counting_from(1)), false, "uuid: other bytes"},
      {ElementId::named_integer("item"_ss, 3), ElementId::named_integer("item"_ss, 3), true, "named integer"},
      {ElementId::named_integer("item"_ss, 3), ElementId::named_integer("item"_ss, 4), false, "named integer: number"},
      {ElementId::named_integer("item"_ss, 3), ElementId::named_integer("items"_ss, 3), false, "named integer: text"},
      {ElementId::code_location({file_a.c_str(), 3, 7}), ElementId::code_location({file_b.c_str(), 3, 7}), true,
       "code location: file compared by text"},
      {ElementId::code_location({file_a.c_str(), 3, 7}), ElementId::code_location({file_a.c_str(), 3, 8}), false,
       "code location: column"},
      {ElementId::code_location({file_a.c_str(), 3, 7}), ElementId::code_location({file_a.c_str(), 4, 7}), false,
       "code location: line"},
      {ElementId::code_location({"src/a.cpp", 3, 7}), ElementId::code_location({"src/b.cpp", 3, 7}), false,
       "code location: file"},
      {ElementId::opaque(opaque_counting_from(9)), ElementId::opaque(opaque_counting_from(9)), true, "opaque: bytes"},
      {ElementId::opaque(opaque_counting_from(9)), ElementId::opaque(opaque_counting_from(8)), false, "opaque: other"},
      {ElementId::named_child(ElementId::name("list"_ss), "row"_ss),
       ElementId::named_child(ElementId::name("list"_ss), "row"_ss), true, "named child: distinct, equal parents"},
      {ElementId::named_child(shared_parent, "row"_ss), ElementId::named_child(shared_parent, "row"_ss), true,
       "named child: the same parent"},
      {ElementId::named_child(ElementId::name("list"_ss), "row"_ss),
       ElementId::named_child(ElementId::name("grid"_ss), "row"_ss), false, "named child: another parent"},
      {ElementId::named_child(ElementId::name("list"_ss), "row"_ss),
       ElementId::named_child(ElementId::name("list"_ss), "cell"_ss), false, "named child: another text"},
      {ElementId::named_child(ElementId::named_child(1, "a"_ss), "b"_ss),
       ElementId::named_child(ElementId::named_child(1, "a"_ss), "b"_ss), true,
       "named child: parents compared all the way up"},
      {ElementId::named_child(ElementId::named_child(1, "a"_ss), "b"_ss),
       ElementId::named_child(ElementId::named_child(2, "a"_ss), "b"_ss), false,
       "named child: a grandparent differs"},
      {ElementId::named_child(ElementId::name("list"_ss), "row"_ss), "list-row", false,
       "a named child is not the name of its text form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Compared in both directions, because the two sides may be of different forms and the result
    // must not depend on which one is on the left.
    EXPECT_EQ(c.b == c.a, c.equal);
    if (c.equal) {
      EXPECT_EQ(c.a.hash(), c.b.hash()) << "equal ids hash alike";
    } else {
      // Unequal ids may in principle share a hash. For these fixed pairs a difference is expected,
      // which shows that the part in which they differ enters the hash: a version, a column or a
      // grandparent, for example.
      EXPECT_NE(c.a.hash(), c.b.hash());
    }
  }
}

TEST(ElementId, PathsCompareByComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
    const char* why;
  };
  // The comparison is purely textual and follows the path's parts. \"a//b\" and \"a/./b\" both
  // come down to a, b and so equal \"a/b\", while \"a/../b\" keeps three parts, since resolving
  // \"..\" could change the meaning where a is a symbolic link.
  const Case cases[] = {
      {"a/b", "a/b", true, "equal bytes"},
      {"a/b", "a//b", true, "a doubled separator"},
      {"a/b", "a/./b", true, "a \".\" component between the parts"},
      {"a/b", "a/b/", true, "a trailing separator"},
      {"a", "a/.", true, "a trailing \".\" component"},
      {"/a/b", "//a///b", true, "rooted, with runs of separators"},
      {"a/b", "a/c", false, "another component"},
      {"ab", "a/b", false, "one component is not two"},
      {"a/b", "a/../b", false, "\"..\" is a component"},
      {"./a", "a", false, "a leading \".\" is kept"},
      {"/a", "a", false, "a rooted path is not a relative one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ElementId a = ElementId::path(std::filesystem::path(c.a));
    const ElementId b = ElementId::path(std::filesystem::path(c.b));
    EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
    // Equal paths must hash alike even when their bytes differ, so the hash has to skip the same
    // separators and \".\" parts as the comparison. Unequal paths are not held to different hashes
    // here.
    if (c.equal) {
      EXPECT_EQ(a.hash(), b.hash()) << c.a << " vs " << c.b;
    }
  }
  const auto shared = std::make_shared<const std::filesystem::path>("a/b");
  EXPECT_EQ(ElementId::path(shared), ElementId::path(shared)) << "the same shared path";
  // A default Path holds no path object, so comparison and an existing but empty path have to meet
  // on the same result.
  EXPECT_EQ(ElementId::path(ElementId::Path()), ElementId::path(std::filesystem::path()))
      << "no path counts as the empty path";
}

TEST(ElementId, TextForms) {
  ElementId::Uuid uuid;
  const std::uint8_t uuid_bytes[16] = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                                       0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
  std::copy(std::begin(uuid_bytes), std::end(uuid_bytes), uuid.bytes.begin());
  struct Case {
    ElementId id;
    std::string expected;
    const char* why;
  };
  // The view's number is version * 2^32 + index: for index 2 and version 1 that is 4294967296 + 2
  // = 4294967298. The large integer is 2^64 - 1, which would come out as -1 if it were printed as
  // signed. The path \"a//b\" keeps its doubled separator although it equals \"a/b\", and the
  // named child prints \"list-row\" although it differs from the name \"list-row\", so text can't
  // stand in for equality.
  const Case cases[] = {
      {ElementId::view({2, 1}), "view-4294967298", "version in the high half, index in the low half"},
      {ElementId::integer(18446744073709551615ULL), "18446744073709551615", "integer in decimal"},
      {"list", "list", "name"},
      {ElementId::uuid(uuid), "123e4567-e89b-12d3-a456-426614174000", "uuid, lower case, hyphenated"},
      {ElementId::focus_handle({3, 1}), "FocusHandle", "the focus id is not shown"},
      {ElementId::named_integer("item"_ss, 3), "item-3", "named integer"},
      {ElementId::path(std::filesystem::path("notes/a\xff.md")), "notes/a\xEF\xBF\xBD.md",
       "a byte that is not UTF-8 becomes U+FFFD"},
      {ElementId::path(std::filesystem::path("a//b")), "a//b", "a path shows as written"},
      {ElementId::code_location({"src/app.cpp", 12, 5}), "src/app.cpp:12:5", "file:line:column"},
      {ElementId::named_child(ElementId::name("list"_ss), "row"_ss), "list-row", "parent's text, \"-\", text"},
      {ElementId::named_child(ElementId::named_integer("item"_ss, 3), "label"_ss), "item-3-label",
       "the parent's own text form"},
      {ElementId::opaque(opaque_counting_from(0)),
       "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, a, b, c, d, e, f, 10, 11, 12, 13]",
       "opaque: the bytes as a list of lower-case hexadecimal numbers"},
      {ElementId::opaque(opaque_counting_from(0xf0)),
       "[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, fa, fb, fc, fd, fe, ff, 0, 1, 2, 3]",
       "opaque: two digits at most, no prefix, no padding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.id.text(), c.expected);
  }
}

TEST(ElementId, CopiesShareTheirPayloads) {
  const auto path = std::make_shared<const std::filesystem::path>("a/b");
  {
    const ElementId id = ElementId::path(path);
    const ElementId copy = id;
    // The local pointer, the id and its copy make three owners. A count of 2 would mean that one
    // of the ids had made its own path object.
    EXPECT_EQ(path.use_count(), 3) << "the id and its copy each hold the one path";
  }
  EXPECT_EQ(path.use_count(), 1) << "released with the ids";

  const auto parent = std::make_shared<const ElementId>(ElementId::name("list"_ss));
  const ElementId child = ElementId::named_child(parent, "row"_ss);
  const ElementId copy = child;
  // Comparing shared pointers compares addresses, so this shows that the copy refers to the very
  // same parent object; an equal but separate parent would fail.
  EXPECT_EQ(std::get<ElementId::NamedChild>(copy.value()).parent, parent);
  EXPECT_EQ(copy.kind(), ElementIdKind::NamedChild);
  // Pins the enumerator's number, so inserting or reordering kinds ahead of it fails here.
  EXPECT_EQ(static_cast<int>(copy.kind()), 8);
}

TEST(ElementId, NegativeNumbersAndMissingParentsAreFatal) {
  // Converted silently to an unsigned 64-bit number, -1 would become 18446744073709551615, a valid
  // id in the text table above. The sign therefore has to be checked before the conversion.
  EXPECT_FATAL((void)ElementId(-1), "an integer element id cannot be negative");
  EXPECT_EQ(ElementId(7).kind(), ElementIdKind::Integer);
  // A missing parent is refused when the id is made, because the text of a named child starts with
  // its parent's text and equality goes up through the parents.
  EXPECT_FATAL((void)ElementId::named_child(std::shared_ptr<const ElementId>(), "row"_ss),
               "ElementId::named_child needs a parent");
}

}  // namespace fendrel
