// Element ids: construction, equality, text form and the hashed byte form.
#include "fendrel/window/element_id.h"

#include <bit>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/util/fatal.h"
#include "base/siphash.h"

namespace fendrel {

namespace {

// A path as its components: rooted or not, and the runs of bytes between
// separators, without empty runs (doubled or trailing separators) and
// without "." runs after a separator. A leading "." run stays, so "./a" and
// "a" remain two ids.
struct PathComponents {
  // Compared by equality but not written by `hash_into`, so "/a" and "a" are unequal ids that hash
  // alike.
  bool rooted = false;
  // The views point into the string that was split and own nothing, so they must not outlive it.
  std::vector<std::string_view> runs;
};

}  // namespace

// Splits without normalising further: "/a//b/" gives rooted with runs "a" and "b", "./a" gives "."
// and "a", and ".." stays an ordinary run.
static PathComponents components_of(std::string_view path) {
  PathComponents found;
  found.rooted = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  // `start` may equal the size, after a trailing separator or for an empty path; that last run is
  // empty and dropped. The next step sets `start` to size + 1, which ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    std::string_view run = path.substr(start, end - start);
    // Only the first run starts at 0, so the "." of "./a" is kept while those of "a/./b" and
    // "/./a" are dropped.
    const bool after_separator = start > 0;
    if (!run.empty() && !(run == "." && after_separator))
      found.runs.push_back(run);
    start = end + 1;
  }
  return found;
}

static bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Identical bytes always split alike, so the common case skips building two vectors.
  if (a.native() == b.native())
    return true;
  PathComponents left = components_of(a.native());
  PathComponents right = components_of(b.native());
  return left.rooted == right.rooted && left.runs == right.runs;
}

ElementId ElementId::path(std::filesystem::path path) {
  return ElementId(Value(std::in_place_index<6>, std::make_shared<const std::filesystem::path>(std::move(path))));
}

ElementId ElementId::path(Path path) {
  // Equality, text and hashing dereference the path unchecked, so null is replaced here.
  if (!path)
    path = std::make_shared<const std::filesystem::path>();
  return ElementId(Value(std::in_place_index<6>, std::move(path)));
}

ElementId ElementId::code_location(std::source_location location) {
  // Keeps the file name's pointer without copying the characters, which is why `CodeLocation`
  // requires static storage.
  return ElementId(Value(std::in_place_index<7>, CodeLocation{location.file_name(), location.line(), location.column()}));
}

ElementId ElementId::named_child(ElementId parent, SharedString text) {
  return named_child(std::make_shared<const ElementId>(std::move(parent)), std::move(text));
}

ElementId ElementId::named_child(std::shared_ptr<const ElementId> parent, SharedString text) {
  // `operator==`, `text` and `hash_into` all follow the parent without a null check; this keeps
  // that rule.
  if (!parent)
    fatal("ElementId::named_child needs a parent");
  return ElementId(Value(std::in_place_index<8>, NamedChild{std::move(parent), std::move(text)}));
}

void ElementId::negative_number() {
  // Stops a signed argument such as -1, which the cast in `checked_number` would otherwise turn
  // into 18446744073709551615.
  fatal("an integer element id cannot be negative");
}

bool operator==(const ElementId& a, const ElementId& b) {
  // Forms must match before the `std::get` calls below, which throw on another alternative. It
  // also keeps the integer 5 apart from the name "5".
  if (a.m_value.index() != b.m_value.index())
    return false;
  switch (a.kind()) {
    case ElementIdKind::View:
      return std::get<0>(a.m_value) == std::get<0>(b.m_value);
    case ElementIdKind::Integer:
      return std::get<1>(a.m_value) == std::get<1>(b.m_value);
    case ElementIdKind::Name:
      return std::get<2>(a.m_value) == std::get<2>(b.m_value);
    case ElementIdKind::Uuid:
      return std::get<3>(a.m_value) == std::get<3>(b.m_value);
    case ElementIdKind::FocusHandle:
      return std::get<4>(a.m_value) == std::get<4>(b.m_value);
    case ElementIdKind::NamedInteger: {
      const ElementId::NamedInteger& left = std::get<5>(a.m_value);
      const ElementId::NamedInteger& right = std::get<5>(b.m_value);
      return left.number == right.number && left.name == right.name;
    }
    case ElementIdKind::Path: {
      const ElementId::Path& left = std::get<6>(a.m_value);
      const ElementId::Path& right = std::get<6>(b.m_value);
      // Copies of an id share one path object, so the pointer test usually spares the component
      // comparison.
      return left == right || same_components(*left, *right);
    }
    case ElementIdKind::CodeLocation: {
      const ElementId::CodeLocation& left = std::get<7>(a.m_value);
      const ElementId::CodeLocation& right = std::get<7>(b.m_value);
      // Numbers go first because they are cheap; the file compares by content, since equal names
      // may sit at different addresses.
      return left.column == right.column && left.line == right.line &&
             std::string_view(left.file) == std::string_view(right.file);
    }
    case ElementIdKind::NamedChild: {
      const ElementId::NamedChild& left = std::get<8>(a.m_value);
      const ElementId::NamedChild& right = std::get<8>(b.m_value);
      // Recurses up the parent chain and stops early where both ids share a parent object.
      return (left.parent == right.parent || *left.parent == *right.parent) && left.name == right.name;
    }
    case ElementIdKind::OpaqueId:
      return std::get<9>(a.m_value) == std::get<9>(b.m_value);
  }
  std::unreachable();
}

// Not a substitute for equality: the integer 5 and the name "5" both give "5", every focus handle
// gives the same text, and the equal paths "a/b" and "a//b" give different ones.
std::string ElementId::text() const {
  switch (kind()) {
    case ElementIdKind::View:
      return fmt::format("view-{}", std::get<0>(m_value).as_u64());
    case ElementIdKind::Integer:
      return fmt::format("{}", std::get<1>(m_value));
    case ElementIdKind::Name:
      return std::string(std::get<2>(m_value).view());
    case ElementIdKind::Uuid: {
      const auto& b = std::get<3>(m_value).bytes;
      return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                         b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                         b[14], b[15]);
    }
    case ElementIdKind::FocusHandle:
      return "FocusHandle";
    case ElementIdKind::NamedInteger: {
      const NamedInteger& named = std::get<5>(m_value);
      return fmt::format("{}-{}", named.name.view(), named.number);
    }
    case ElementIdKind::Path:
      return base::unicode::lossy(std::get<6>(m_value)->native());
    case ElementIdKind::CodeLocation: {
      const CodeLocation& location = std::get<7>(m_value);
      return fmt::format("{}:{}:{}", location.file, location.line, location.column);
    }
    case ElementIdKind::NamedChild: {
      const NamedChild& child = std::get<8>(m_value);
      // The parent's text comes first, recursively, so nested children read from the outermost
      // inwards, as in "list-row-icon".
      return fmt::format("{}-{}", child.parent->text(), child.name.view());
    }
    case ElementIdKind::OpaqueId:
      // The hex format applies to each byte without zero padding, so bytes 0, 10 and 255 read "0,
      // a, ff".
      return fmt::format("[{:x}]", fmt::join(std::get<9>(m_value).bytes, ", "));
  }
  std::unreachable();
}

void ElementId::hash_into(base::SipHasher13& hasher) const {
  // The tag separates forms whose payloads match, such as a view and an integer with the same
  // number. Changing the order or width of any write below changes the resulting hashes.
  hasher.write_u64(static_cast<std::uint64_t>(kind()));
  switch (kind()) {
    case ElementIdKind::View:
      hasher.write_u64(std::get<0>(m_value).as_u64());
      return;
    case ElementIdKind::Integer:
      hasher.write_u64(std::get<1>(m_value));
      return;
    case ElementIdKind::Name:
      hasher.write_text(std::get<2>(m_value).view());
      return;
    case ElementIdKind::Uuid:
      hasher.write_bytes(std::get<3>(m_value).bytes);
      return;
    case ElementIdKind::FocusHandle:
      hasher.write_u64(std::get<4>(m_value).as_u64());
      return;
    case ElementIdKind::NamedInteger: {
      const NamedInteger& named = std::get<5>(m_value);
      hasher.write_text(named.name.view());
      hasher.write_u64(named.number);
      return;
    }
    case ElementIdKind::Path: {
      // The runs, then a checksum of their lengths that tells "ab" from "a/b".
      std::uint64_t checksum = 0;
      // Hashes runs rather than the stored bytes, because "a/b" and "a//b" are equal and must
      // write the same.
      for (std::string_view run : components_of(std::get<6>(m_value)->native()).runs) {
        hasher.write_bytes(run);
        // The rotation makes the order and number of runs count: "ab" ends at 0x8000000000000000,
        // "a/b" at 0x5000000000000000.
        checksum = std::rotr(checksum + run.size(), 2);
      }
      hasher.write_u64(checksum);
      return;
    }
    case ElementIdKind::CodeLocation: {
      const CodeLocation& location = std::get<7>(m_value);
      hasher.write_text(location.file);
      hasher.write_u32(location.line);
      hasher.write_u32(location.column);
      return;
    }
    case ElementIdKind::NamedChild: {
      const NamedChild& child = std::get<8>(m_value);
      // Writes the parent's complete form, tag included, before this child's name.
      child.parent->hash_into(hasher);
      hasher.write_text(child.name.view());
      return;
    }
    case ElementIdKind::OpaqueId:
      hasher.write_u64(std::tuple_size_v<decltype(OpaqueId::bytes)>);
      hasher.write_bytes(std::get<9>(m_value).bytes);
      return;
  }
  std::unreachable();
}

std::uint64_t ElementId::hash() const {
  // A fresh hasher per call makes the result depend on this id alone; unequal ids may still
  // collide, so a map needs `operator==` too.
  base::SipHasher13 hasher;
  hash_into(hasher);
  return hasher.finish();
}

}  // namespace fendrel
