// Reading and writing typed values: the builtin value forms, records described
// by a table of fields, internally tagged unions and string enumerations.
//
// A record type T opts in with a specialisation of json::Record<T>:
//
//   template <> struct json::Record<ChatId> {
//     static constexpr std::string_view name = "ChatId";
//     static constexpr auto fields = std::make_tuple(
//         json::field("page", &ChatId::page), json::field("thread", &ChatId::thread));
//   };
//
// Fields are required unless their member is a std::optional (null and a
// missing key both read as absent) or they are declared with json::defaulted
// (a missing key keeps the member's default value; null is an error). In the
// array form a record must reach its last required member; json::nullable
// declares an optional member that the array form must still give (as null).
//
// A union is a std::variant whose alternatives are records that also carry a
// `tag`; json::Union<V> names it and its tag key. The tag may stand anywhere
// in the object. Enumerations list their strings in json::Enum<E>.
//
// A Union<V> may also set, for the unions that the desktop reads from the
// engine:
//   static constexpr bool holds_members = true;
//     The object is first read whole for its tag, and only then are the other
//     members read as the variant, as if they had been held in a tree: faults
//     of the text and a repeated tag come before faults of member values, and
//     enumerations among the members take the tree's forms (see Codec<E>).
//     In the array form, lengths count the variant's members without the tag,
//     and an empty array lacks the tag.
//   static constexpr bool numbered_tags = true;
//     The tag may also be the variant's index, counted from 0.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/base/result.h"
#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace engine::json {

template <class T>
struct Codec;

template <class T>
struct Record;

template <class T>
struct Union;

template <class E>
struct Enum;

template <class T>
void write(Writer& writer, const T& value) {
  Codec<T>::write(writer, value);
}

template <class T>
bool read(Reader& reader, T& value) {
  return Codec<T>::read(reader, value);
}

// ---------------------------------------------------------------------------
// Builtin values

template <>
struct Codec<bool> {
  static void write(Writer& w, bool v) { w.boolean(v); }
  static bool read(Reader& r, bool& v) { return r.read_boolean(v); }
};

// Integers: only numbers without fraction and exponent, within range.
bool read_u64(Reader& r, std::uint64_t& v, std::uint64_t max, std::string_view expected);
bool read_i64(Reader& r, std::int64_t& v);
bool read_f64(Reader& r, double& v);

template <>
struct Codec<std::uint64_t> {
  static void write(Writer& w, std::uint64_t v) { w.integer(v); }
  static bool read(Reader& r, std::uint64_t& v) { return read_u64(r, v, UINT64_MAX, "u64"); }
};

template <>
struct Codec<std::uint32_t> {
  static void write(Writer& w, std::uint32_t v) { w.integer(static_cast<std::uint64_t>(v)); }
  static bool read(Reader& r, std::uint32_t& v) {
    std::uint64_t wide = 0;
    if (!read_u64(r, wide, UINT32_MAX, "u32"))
      return false;
    v = static_cast<std::uint32_t>(wide);
    return true;
  }
};

template <>
struct Codec<std::int64_t> {
  static void write(Writer& w, std::int64_t v) { w.integer(v); }
  static bool read(Reader& r, std::int64_t& v) { return read_i64(r, v); }
};

template <>
struct Codec<double> {
  static void write(Writer& w, double v) { w.number(v); }
  static bool read(Reader& r, double& v) { return read_f64(r, v); }
};

template <>
struct Codec<std::string> {
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static bool read(Reader& r, std::string& v) { return r.read_string(v); }
};

template <>
struct Codec<std::filesystem::path> {
  static void write(Writer& w, const std::filesystem::path& v) { w.path(v); }
  static bool read(Reader& r, std::filesystem::path& v);
};

template <class T>
struct Codec<std::optional<T>> {
  static void write(Writer& w, const std::optional<T>& v) {
    if (v)
      json::write(w, *v);
    else
      w.null();
  }
  static bool read(Reader& r, std::optional<T>& v) {
    if (r.peek() == Token::Null) {
      v.reset();
      return r.read_null();
    }
    T inner{};
    if (!json::read(r, inner))
      return false;
    v = std::move(inner);
    return true;
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& item : v)
      json::write(w, item);
    w.end_array();
  }
  static bool read(Reader& r, std::vector<T>& v) {
    if (r.peek() != Token::Array)
      return r.fail_invalid_type("a sequence");
    if (!r.begin_array())
      return false;
    v.clear();
    while (r.next_element()) {
      T item{};
      if (!json::read(r, item))
        return false;
      v.push_back(std::move(item));
    }
    return !r.failed();
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static void write(Writer& w, const std::pair<A, B>& v) {
    w.begin_array();
    json::write(w, v.first);
    json::write(w, v.second);
    w.end_array();
  }
  static bool read(Reader& r, std::pair<A, B>& v) {
    if (r.peek() != Token::Array)
      return r.fail_invalid_type("a tuple of size 2");
    if (!r.begin_array())
      return false;
    if (!r.next_element())
      return r.failed() ? false : r.fail_invalid_length(0, "a tuple of size 2");
    if (!json::read(r, v.first))
      return false;
    if (!r.next_element())
      return r.failed() ? false : r.fail_invalid_length(1, "a tuple of size 2");
    if (!json::read(r, v.second))
      return false;
    std::size_t count = 2;
    while (r.next_element()) {
      if (!r.skip_value())
        return false;
      ++count;
    }
    if (r.failed())
      return false;
    if (count != 2)
      return r.fail_invalid_length(count, "2 elements in sequence");
    return true;
  }
};

// Maps from text: written with keys in ascending byte order (std::map's order).
template <class V>
struct Codec<std::map<std::string, V>> {
  static void write(Writer& w, const std::map<std::string, V>& v) {
    w.begin_object();
    for (const auto& [key, value] : v) {
      w.key(key);
      json::write(w, value);
    }
    w.end_object();
  }
  static bool read(Reader& r, std::map<std::string, V>& v) {
    if (r.peek() != Token::Object)
      return r.fail_invalid_type("a map");
    if (!r.begin_object())
      return false;
    v.clear();
    std::string_view key_view;
    while (r.next_key(key_view)) {
      std::string key(key_view);
      V value{};
      if (!json::read(r, value))
        return false;
      v.insert_or_assign(std::move(key), std::move(value));
    }
    return !r.failed();
  }
};

// Maps from whole numbers: the keys are written in decimal, in ascending
// numeric order; on reading, a key that is not a decimal whole number within
// 64 bits fails.
bool parse_u64_key(Reader& r, std::string_view key, std::uint64_t& out);

template <class V>
struct Codec<std::map<std::uint64_t, V>> {
  static void write(Writer& w, const std::map<std::uint64_t, V>& v) {
    w.begin_object();
    for (const auto& [key, value] : v) {
      w.key(fmt::format("{}", key));
      json::write(w, value);
    }
    w.end_object();
  }
  static bool read(Reader& r, std::map<std::uint64_t, V>& v) {
    if (r.peek() != Token::Object)
      return r.fail_invalid_type("a map");
    if (!r.begin_object())
      return false;
    v.clear();
    std::string_view key_view;
    while (r.next_key(key_view)) {
      std::uint64_t key = 0;
      if (!parse_u64_key(r, key_view, key))
        return false;
      V value{};
      if (!json::read(r, value))
        return false;
      v.insert_or_assign(key, std::move(value));
    }
    return !r.failed();
  }
};

// ---------------------------------------------------------------------------
// Records

enum class Presence { Required, Optional, Defaulted, Nullable };

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class T, class M>
struct Field {
  std::string_view name;
  M T::*member;
  Presence presence;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
  return {name, member, is_optional_v<M> ? Presence::Optional : Presence::Required};
}

// A member that may be missing, keeping the value the record is built with.
template <class T, class M>
constexpr Field<T, M> defaulted(std::string_view name, M T::*member) {
  return {name, member, Presence::Defaulted};
}

// An optional member (null or a missing key read as absent) that the array
// form must nevertheless give, as null when absent: records whose arrays are
// read by position up to their last member.
template <class T, class M>
  requires is_optional_v<M>
constexpr Field<T, M> nullable(std::string_view name, M T::*member) {
  return {name, member, Presence::Nullable};
}

template <class T>
concept IsRecord = requires {
  { Record<T>::name } -> std::convertible_to<std::string_view>;
  Record<T>::fields;
};

template <class T>
concept IsUnion = requires {
  { Union<T>::name } -> std::convertible_to<std::string_view>;
  { Union<T>::tag_key } -> std::convertible_to<std::string_view>;
};

template <class E>
concept IsEnum = requires {
  { Enum<E>::name } -> std::convertible_to<std::string_view>;
  Enum<E>::values;
};

namespace detail {

template <class T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
}

// How a record's object treats the key of its union's tag.
enum class TagKey {
  None,       // a plain record: the key is an ordinary unknown key
  Duplicate,  // the tag was read already: meeting it again is an error
  Skip,       // the tag was read in an earlier pass: skip it
};

template <class T>
void write_fields(Writer& w, const T& value) {
  std::apply([&](const auto&... f) { ((w.key(f.name), json::write(w, value.*(f.member))), ...); },
             Record<T>::fields);
}

// Reads the members of an object whose '{' has been consumed (and, for a
// union, possibly its first member too) into `value`.
template <class T>
bool read_members(Reader& r, T& value, std::string_view tag_key, TagKey tag_mode) {
  constexpr std::size_t count = field_count<T>();
  static_assert(count <= 64, "a record has at most 64 fields");
  std::uint64_t seen = 0;
  std::string_view key;
  while (r.next_key(key)) {
    bool matched = false;
    bool ok = true;
    std::size_t index = 0;
    auto try_field = [&](const auto& f) {
      if (matched)
        return;
      if (f.name != key) {
        ++index;
        return;
      }
      matched = true;
      std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit) {
        ok = r.fail_duplicate_field(key);
        return;
      }
      seen |= bit;
      ok = json::read(r, value.*(f.member));
    };
    std::apply([&](const auto&... f) { (try_field(f), ...); }, Record<T>::fields);
    if (matched) {
      if (!ok)
        return false;
      continue;
    }
    if (tag_mode == TagKey::Duplicate && key == tag_key)
      return r.fail_duplicate_field(key);
    if (!r.skip_value())
      return false;
  }
  if (r.failed())
    return false;
  // The first required member that is missing, in declaration order.
  bool ok = true;
  std::size_t index = 0;
  auto check_field = [&](const auto& f) {
    if (ok && f.presence == Presence::Required && !((seen >> index) & 1u))
      ok = r.fail_missing_field(f.name);
    ++index;
  };
  std::apply([&](const auto&... f) { (check_field(f), ...); }, Record<T>::fields);
  return ok;
}

template <class T>
std::string record_expectation(std::string_view prefix, std::string_view name, bool with_count) {
  std::string text = fmt::format("{} {}", prefix, name);
  if (with_count) {
    constexpr std::size_t count = field_count<T>();
    text += fmt::format(" with {} element{}", count, count == 1 ? "" : "s");
  }
  return text;
}

// Reads the elements of an array whose '[' (and, for a union, the tag
// element) has been consumed, one member each in declaration order.
template <class T>
bool read_positional(Reader& r, T& value, std::size_t already, std::string_view prefix,
                     std::string_view name) {
  constexpr std::size_t count = field_count<T>();
  // The array must reach the last required (or nullable) member.
  std::size_t needed = 0;
  std::size_t position = 0;
  auto note_required = [&](const auto& f) {
    ++position;
    if (f.presence == Presence::Required || f.presence == Presence::Nullable)
      needed = position;
  };
  std::apply([&](const auto&... f) { (note_required(f), ...); }, Record<T>::fields);

  std::size_t given = 0;
  bool ended = false;
  bool ok = true;
  auto read_element = [&](const auto& f) {
    if (ended || !ok)
      return;
    if (!r.next_element()) {
      ended = true;
      ok = !r.failed();
      return;
    }
    ok = json::read(r, value.*(f.member));
    if (ok)
      ++given;
  };
  std::apply([&](const auto&... f) { (read_element(f), ...); }, Record<T>::fields);
  if (!ok)
    return false;
  if (ended) {
    if (given < needed)
      return r.fail_invalid_length(already + given, record_expectation<T>(prefix, name, true));
    return true;
  }
  std::size_t total = already + count;
  while (r.next_element()) {
    if (!r.skip_value())
      return false;
    ++total;
  }
  if (r.failed())
    return false;
  if (total != already + count)
    return r.fail_invalid_length(
        total, fmt::format("{} element{} in sequence", already + count,
                           already + count == 1 ? "" : "s"));
  return true;
}

}  // namespace detail

template <IsRecord T>
  requires(!IsUnion<T>)
struct Codec<T> {
  static void write(Writer& w, const T& value) {
    w.begin_object();
    detail::write_fields(w, value);
    w.end_object();
  }
  static bool read(Reader& r, T& value) {
    Token token = r.peek();
    if (token == Token::Object) {
      if (!r.begin_object())
        return false;
      T fresh{};
      if (!detail::read_members(r, fresh, {}, detail::TagKey::None))
        return false;
      value = std::move(fresh);
      return true;
    }
    if (token == Token::Array) {
      if (!r.begin_array())
        return false;
      T fresh{};
      if (!detail::read_positional(r, fresh, 0, "struct", Record<T>::name))
        return false;
      value = std::move(fresh);
      return true;
    }
    return r.fail_invalid_type(detail::record_expectation<T>("struct", Record<T>::name, false));
  }
};

// ---------------------------------------------------------------------------
// Unions

namespace detail {

template <class V>
constexpr bool holds_members() {
  if constexpr (requires { Union<V>::holds_members; })
    return Union<V>::holds_members;
  else
    return false;
}

template <class V>
constexpr bool numbered_tags() {
  if constexpr (requires { Union<V>::numbered_tags; })
    return Union<V>::numbered_tags;
  else
    return false;
}

// Marks the reader as reading held members for the lifetime of the scope.
class HeldScope {
 public:
  HeldScope(Reader& reader, bool held) : m_reader(reader), m_previous(reader.held()) {
    reader.set_held(held || m_previous);
  }
  ~HeldScope() { m_reader.set_held(m_previous); }
  HeldScope(const HeldScope&) = delete;
  HeldScope& operator=(const HeldScope&) = delete;

 private:
  Reader& m_reader;
  bool m_previous;
};

template <class V>
struct UnionTable;

template <class... Alts>
struct UnionTable<std::variant<Alts...>> {
  static constexpr std::array<std::string_view, sizeof...(Alts)> tags{Record<Alts>::tag...};

  static std::optional<std::size_t> find(std::string_view tag) {
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (tags[i] == tag)
        return i;
    }
    return std::nullopt;
  }

  template <std::size_t I>
  static bool read_object(Reader& r, std::variant<Alts...>& out, std::string_view tag_key,
                          TagKey mode) {
    using Alt = std::variant_alternative_t<I, std::variant<Alts...>>;
    Alt value{};
    if (!read_members(r, value, tag_key, mode))
      return false;
    out.template emplace<I>(std::move(value));
    return true;
  }

  template <std::size_t I>
  static bool read_array(Reader& r, std::variant<Alts...>& out, std::string_view union_name,
                         std::size_t already) {
    using Alt = std::variant_alternative_t<I, std::variant<Alts...>>;
    Alt value{};
    std::string name = fmt::format("{}::{}", union_name, Record<Alt>::name);
    std::string_view prefix = field_count<Alt>() == 0 ? "unit variant" : "struct variant";
    if (!read_positional(r, value, already, prefix, name))
      return false;
    out.template emplace<I>(std::move(value));
    return true;
  }

  static bool read_object_at(std::size_t index, Reader& r, std::variant<Alts...>& out,
                             std::string_view tag_key, TagKey mode) {
    using Fn = bool (*)(Reader&, std::variant<Alts...>&, std::string_view, TagKey);
    static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<Fn, sizeof...(Alts)>{&read_object<I>...};
    }(std::index_sequence_for<Alts...>{});
    return table[index](r, out, tag_key, mode);
  }

  static bool read_array_at(std::size_t index, Reader& r, std::variant<Alts...>& out,
                            std::string_view union_name, std::size_t already) {
    using Fn = bool (*)(Reader&, std::variant<Alts...>&, std::string_view, std::size_t);
    static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<Fn, sizeof...(Alts)>{&read_array<I>...};
    }(std::index_sequence_for<Alts...>{});
    return table[index](r, out, union_name, already);
  }
};

// Reads the tag's value and finds its variant.
template <class V>
bool read_tag(Reader& r, std::size_t& index) {
  if constexpr (numbered_tags<V>()) {
    if (r.peek() == Token::Number) {
      Number number;
      if (!r.read_number(number))
        return false;
      if (number.kind != Number::Kind::Unsigned)
        return r.fail(fmt::format("invalid type: {}, expected variant identifier", describe(number)));
      if (number.u >= UnionTable<V>::tags.size())
        return r.fail_invalid_value(
            describe(number), fmt::format("variant index 0 <= i < {}", UnionTable<V>::tags.size()));
      index = static_cast<std::size_t>(number.u);
      return true;
    }
  }
  if (r.peek() != Token::String)
    return r.fail_invalid_type("variant identifier");
  std::string_view tag;
  if (!r.read_string(tag))
    return false;
  auto found = UnionTable<V>::find(tag);
  if (!found)
    return r.fail_unknown_variant(tag, UnionTable<V>::tags);
  index = *found;
  return true;
}

}  // namespace detail

template <class V>
  requires IsUnion<V>
struct Codec<V> {
  static void write(Writer& w, const V& value) {
    std::visit(
        [&](const auto& alternative) {
          using Alt = std::remove_cvref_t<decltype(alternative)>;
          w.begin_object();
          w.key(Union<V>::tag_key);
          w.string(Record<Alt>::tag);
          detail::write_fields(w, alternative);
          w.end_object();
        },
        value);
  }

  static bool read(Reader& r, V& value) {
    using Table = detail::UnionTable<V>;
    constexpr std::string_view tag_key = Union<V>::tag_key;
    constexpr bool held = detail::holds_members<V>();
    Token token = r.peek();
    if (token == Token::Array) {
      if (!r.begin_array())
        return false;
      if (!r.next_element()) {
        if (r.failed())
          return false;
        if (held)
          return r.fail_missing_field(tag_key);
        return r.fail_invalid_length(0, fmt::format("internally tagged enum {}", Union<V>::name));
      }
      std::size_t index = 0;
      if (!detail::read_tag<V>(r, index))
        return false;
      detail::HeldScope scope(r, held);
      return Table::read_array_at(index, r, value, Union<V>::name, held ? 0 : 1);
    }
    if (token != Token::Object)
      return r.fail_invalid_type(fmt::format("internally tagged enum {}", Union<V>::name));

    Reader::Mark start = r.mark();
    if (!r.begin_object())
      return false;
    std::string_view key;
    if (!r.next_key(key))
      return r.failed() ? false : r.fail_missing_field(tag_key);
    std::size_t index = 0;
    if (!held && key == tag_key) {
      // The common case: the tag comes first, so the object is read in one pass.
      if (!detail::read_tag<V>(r, index))
        return false;
      return Table::read_object_at(index, r, value, tag_key, detail::TagKey::Duplicate);
    }
    // The tag stands later: find it first, then read the object again.
    bool found = false;
    do {
      if (key == tag_key) {
        if (found)
          return r.fail_duplicate_field(tag_key);
        found = true;
        if (!detail::read_tag<V>(r, index))
          return false;
      } else if (!r.skip_value()) {
        return false;
      }
    } while (r.next_key(key));
    if (r.failed())
      return false;
    if (!found)
      return r.fail_missing_field(tag_key);
    Reader::Mark end = r.mark();
    r.reset(start);
    if (!r.begin_object())
      return false;
    detail::HeldScope scope(r, held);
    if (!Table::read_object_at(index, r, value, tag_key, detail::TagKey::Skip))
      return false;
    r.reset(end);
    return true;
  }
};

// ---------------------------------------------------------------------------
// Enumerations: one fixed string per value. Also read in the one-key object
// form {"value": null}; among held members (Reader::held) also {"value": {}},
// with the messages that a reader of a parsed tree gives.

template <class E>
  requires IsEnum<E>
struct Codec<E> {
  static std::string_view text(E value) {
    for (const auto& [v, name] : Enum<E>::values) {
      if (v == value)
        return name;
    }
    __builtin_unreachable();
  }

  static void write(Writer& w, E value) { w.string(text(value)); }

  static bool lookup(Reader& r, std::string_view name, E& value) {
    for (const auto& [v, text] : Enum<E>::values) {
      if (text == name) {
        value = v;
        return true;
      }
    }
    std::array<std::string_view, std::tuple_size_v<decltype(Enum<E>::values)>> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
      names[i] = Enum<E>::values[i].second;
    return r.fail_unknown_variant(name, names);
  }

  static bool read_held(Reader& r, E& value) {
    Token token = r.peek();
    if (token == Token::String) {
      std::string_view name;
      return r.read_string(name) && lookup(r, name, value);
    }
    if (token != Token::Object)
      return r.fail_invalid_type("string or map");
    // A tree knows its member count before any name is looked at.
    Reader::Mark start = r.mark();
    if (!r.begin_object())
      return false;
    std::size_t members = 0;
    std::string_view key;
    while (r.next_key(key)) {
      if (!r.skip_value())
        return false;
      ++members;
    }
    if (r.failed())
      return false;
    if (members != 1)
      return r.fail_invalid_value("map", "map with a single key");
    Reader::Mark end = r.mark();
    r.reset(start);
    if (!r.begin_object() || !r.next_key(key) || !lookup(r, key, value))
      return false;
    Token inner = r.peek();
    if (inner == Token::Object) {
      Reader::Mark unit = r.mark();
      if (!r.begin_object())
        return false;
      if (r.next_key(key)) {
        r.reset(unit);
        return r.fail_invalid_type("unit");
      }
      if (r.failed())
        return false;
    } else if (inner == Token::Null) {
      if (!r.read_null())
        return false;
    } else {
      return r.fail_invalid_type("unit");
    }
    r.reset(end);
    return true;
  }

  static bool read(Reader& r, E& value) {
    if (r.held())
      return read_held(r, value);
    Token token = r.peek();
    if (token == Token::String) {
      std::string_view name;
      return r.read_string(name) && lookup(r, name, value);
    }
    if (token == Token::Object) {
      if (!r.begin_object())
        return false;
      std::string_view key;
      if (!r.next_key(key))
        return r.failed() ? false
                          : r.fail_invalid_value("empty map", fmt::format("enum {}", Enum<E>::name));
      if (!lookup(r, key, value))
        return false;
      if (r.peek() != Token::Null)
        return r.fail_invalid_type("unit variant");
      if (!r.read_null())
        return false;
      if (r.next_key(key))
        return r.fail_invalid_value("map with more than one key", fmt::format("enum {}", Enum<E>::name));
      return !r.failed();
    }
    return r.fail_invalid_type(fmt::format("enum {}", Enum<E>::name));
  }
};

// ---------------------------------------------------------------------------
// Whole texts

// Reads exactly one value of T from `text`; only white space may surround it.
// The error message ends with " at line L column C".
template <class T>
Result<T> decode(std::string_view text) {
  Reader reader(text);
  T value{};
  if (!json::read(reader, value) || !reader.finish())
    return failure(reader.error_message());
  return value;
}

// Appends the JSON of `value` to `out`. On failure nothing is appended.
template <class T>
Result<void> append(std::string& out, const T& value, Style style = Style::Compact) {
  std::size_t start = out.size();
  Writer writer(out, style);
  json::write(writer, value);
  if (writer.failed()) {
    out.resize(start);
    return failure(writer.error());
  }
  return {};
}

template <class T>
Result<std::string> encode(const T& value, Style style = Style::Compact) {
  std::string out;
  TRY(json::append(out, value, style));
  return out;
}

}  // namespace engine::json
