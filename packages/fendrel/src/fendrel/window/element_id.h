// Names an element among its siblings, so that its state and accessibility
// node survive from one frame to the next.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <type_traits>
#include <variant>

#include "fendrel/entity/entity_id.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/focus_id.h"

namespace base {
class SipHasher13;
}

namespace fendrel {

// The forms of an element id. The values are the tags that the accessibility
// node id hashes, so they never change.
enum class ElementIdKind : std::uint8_t {
  View = 0,
  Integer = 1,
  Name = 2,
  Uuid = 3,
  FocusHandle = 4,
  NamedInteger = 5,
  Path = 6,
  CodeLocation = 7,
  NamedChild = 8,
  OpaqueId = 9,
};

// An element's identity among the identified elements under the same
// identified ancestors. Copying copies plain payloads and shares the others
// (strings, the path, a child's parent) through atomic reference counts.
//
// Two ids are equal when they have the same form and equal payloads; paths
// compare by components, so "a/b", "a//b", "a/./b" and "a/b/" are one id,
// while "/a" (rooted) and "./a" (a leading "." is kept) differ from "a".
//
// Threading: plain value; copies may be released on any thread.
class ElementId {
 public:
  struct Uuid {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const Uuid&, const Uuid&) = default;
  };
  struct NamedInteger {
    SharedString name;
    std::uint64_t number = 0;
  };
  // A place in the program's source; `file` has static storage.
  struct CodeLocation {
    const char* file = "";
    std::uint32_t line = 0;
    std::uint32_t column = 0;
  };
  struct NamedChild {
    std::shared_ptr<const ElementId> parent;  // never null
    SharedString name;
  };
  struct OpaqueId {
    std::array<std::uint8_t, 20> bytes{};
    friend bool operator==(const OpaqueId&, const OpaqueId&) = default;
  };
  using Path = std::shared_ptr<const std::filesystem::path>;  // never null

  // One alternative per form, in tag order: `value().index()` is the tag.
  using Value = std::variant<EntityId, std::uint64_t, SharedString, Uuid, FocusId, NamedInteger, Path, CodeLocation,
                             NamedChild, OpaqueId>;

  // Constructors
  static ElementId view(EntityId entity) { return ElementId(Value(std::in_place_index<0>, entity)); }
  static ElementId integer(std::uint64_t number) { return ElementId(Value(std::in_place_index<1>, number)); }
  static ElementId name(SharedString text) { return ElementId(Value(std::in_place_index<2>, std::move(text))); }
  static ElementId uuid(Uuid bytes) { return ElementId(Value(std::in_place_index<3>, bytes)); }
  static ElementId focus_handle(FocusId focus) { return ElementId(Value(std::in_place_index<4>, focus)); }
  static ElementId named_integer(SharedString text, std::uint64_t number) {
    return ElementId(Value(std::in_place_index<5>, NamedInteger{std::move(text), number}));
  }
  static ElementId path(std::filesystem::path path);
  // A null path counts as the empty path.
  static ElementId path(Path path);
  static ElementId code_location(std::source_location location = std::source_location::current());
  static ElementId code_location(CodeLocation location) {
    return ElementId(Value(std::in_place_index<7>, location));
  }
  static ElementId named_child(ElementId parent, SharedString text);
  static ElementId named_child(std::shared_ptr<const ElementId> parent, SharedString text);
  static ElementId opaque(OpaqueId bytes) { return ElementId(Value(std::in_place_index<9>, bytes)); }

  // The conversions that element builders take: a name or a number.
  ElementId(SharedString text)  // NOLINT(google-explicit-constructor)
      : m_value(std::in_place_index<2>, std::move(text)) {}
  ElementId(const char* text)  // NOLINT(google-explicit-constructor)
      : m_value(std::in_place_index<2>, SharedString(text)) {}
  template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
  ElementId(Number number)  // NOLINT(google-explicit-constructor)
      : m_value(std::in_place_index<1>, checked_number(number)) {}

  // Accessors
  ElementIdKind kind() const { return static_cast<ElementIdKind>(m_value.index()); }
  const Value& value() const { return m_value; }

  // The text form ("view-4294967298", "list-row", "src/a.cpp:3:7", …), for
  // deriving the ids of an element's parts from its own.
  std::string text() const;

  // Writes the tag as a 64-bit integer, then the payload's bytes: the form
  // that the accessibility node id hashes. Equal ids write equal bytes.
  void hash_into(base::SipHasher13& hasher) const;
  // A hash consistent with equality, for hash maps.
  std::uint64_t hash() const;

  friend bool operator==(const ElementId& a, const ElementId& b);

 private:
  explicit ElementId(Value value) : m_value(std::move(value)) {}

  template <class Number>
  static std::uint64_t checked_number(Number number) {
    if constexpr (std::is_signed_v<Number>) {
      if (number < 0)
        negative_number();
    }
    return static_cast<std::uint64_t>(number);
  }
  [[noreturn]] static void negative_number();

  Value m_value;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::ElementId> {
  std::size_t operator()(const fendrel::ElementId& id) const noexcept { return id.hash(); }
};
