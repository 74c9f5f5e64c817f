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
#include <span>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/result.h"
#include "base/json/reader.h"
#include "base/json/writer.h"

namespace base::json {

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

// Keys of maps: text, or whole numbers written in decimal. Either way the map
// is written in std::map's order (ascending bytes, ascending numbers); on
// reading, a number key that is not a decimal whole number within 64 bits
// fails.
bool parse_u64_key(Reader& r, std::string_view key, std::uint64_t& out);

template <class K>
struct MapKey;

template <>
struct MapKey<std::string> {
  static void write(Writer& w, const std::string& key) { w.key(key); }
  static bool read(Reader&, std::string_view text, std::string& key) {
    key.assign(text);
    return true;
  }
};

template <>
struct MapKey<std::uint64_t> {
  static void write(Writer& w, std::uint64_t key) { w.key(fmt::format("{}", key)); }
  static bool read(Reader& r, std::string_view text, std::uint64_t& key) { return parse_u64_key(r, text, key); }
};

template <class K, class V>
  requires requires { MapKey<K>::write; }
struct Codec<std::map<K, V>> {
  static void write(Writer& w, const std::map<K, V>& v) {
    w.begin_object();
    for (const auto& [key, value] : v) {
      MapKey<K>::write(w, key);
      json::write(w, value);
    }
    w.end_object();
  }
  static bool read(Reader& r, std::map<K, V>& v) {
    if (r.peek() != Token::Object)
      return r.fail_invalid_type("a map");
    if (!r.begin_object())
      return false;
    v.clear();
    std::string_view key_view;
    while (r.next_key(key_view)) {
      K key{};
      if (!MapKey<K>::read(r, key_view, key))
        return false;
      V value{};
      if (!json::read(r, value))
        return false;
      v.insert_or_assign(std::move(key), std::move(value));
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

// One member of a record as the generic readers and writers see it. The
// algorithms over members live once, in codec.cpp; per record type only these
// two small accessors are instantiated, which keeps the many records of the
// protocol cheap to compile.
struct MemberOps {
  std::string_view name;
  Presence presence;
  bool (*read)(Reader&, void* record);
  void (*write)(Writer&, const void* record);
};

template <class T, std::size_t I>
bool read_member(Reader& r, void* record) {
  // A constant, so that no tuple access is left for unoptimised builds to emit.
  static constexpr auto member = std::get<I>(Record<T>::fields).member;
  return json::read(r, static_cast<T*>(record)->*member);
}

template <class T, std::size_t I>
void write_member(Writer& w, const void* record) {
  static constexpr auto member = std::get<I>(Record<T>::fields).member;
  json::write(w, static_cast<const T*>(record)->*member);
}

template <class T>
struct Members {
  static constexpr auto ops = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<MemberOps, sizeof...(I)>{
        MemberOps{std::get<I>(Record<T>::fields).name, std::get<I>(Record<T>::fields).presence,
                  &read_member<T, I>, &write_member<T, I>}...};
  }(std::make_index_sequence<field_count<T>()>{});
  static_assert(ops.size() <= 64, "a record has at most 64 fields");
};

using MemberList = std::span<const MemberOps>;

void write_members(Writer& w, const void* record, MemberList members);
// Reads the members of an object whose '{' has been consumed (and, for a
// union, possibly its first member too).
bool read_members(Reader& r, void* record, MemberList members, std::string_view tag_key, TagKey mode);
// Reads the elements of an array whose '[' (and, for a union, the tag element)
// has been consumed, one member each in declaration order.
bool read_positional(Reader& r, void* record, MemberList members, std::size_t already, std::string_view prefix,
                     std::string_view name);
// A whole record: an object, or the array form.
bool read_record(Reader& r, void* record, MemberList members, std::string_view name);

}  // namespace detail

template <IsRecord T>
  requires(!IsUnion<T>)
struct Codec<T> {
  static void write(Writer& w, const T& value) {
    w.begin_object();
    detail::write_members(w, &value, detail::Members<T>::ops);
    w.end_object();
  }
  static bool read(Reader& r, T& value) {
    T fresh{};
    if (!detail::read_record(r, &fresh, detail::Members<T>::ops, Record<T>::name))
      return false;
    value = std::move(fresh);
    return true;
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

// Everything the generic union reader needs to know of one union type.
struct UnionOps {
  std::string_view name;
  std::string_view tag_key;
  bool holds_members;
  bool numbered_tags;
  std::span<const std::string_view> tags;
  std::span<const std::string_view> variant_names;
  std::span<const MemberList> members;
  // Builds alternative `index` from a record read into by `read` and stores it
  // in the variant at `out`.
  bool (*read_at)(std::size_t index, void* out, const void* reader_args);
};

// What read_alternative passes through to the generic reader.
struct AlternativeRead {
  Reader* reader;
  bool positional;
  std::size_t already;
  TagKey mode;
  std::string_view prefix;
  std::string name;
  std::string_view tag_key;
};

bool read_alternative_members(void* record, MemberList members, const AlternativeRead& args);

template <class V, std::size_t I>
bool read_alternative(void* out, MemberList members, const void* args) {
  std::variant_alternative_t<I, V> value{};
  if (!read_alternative_members(&value, members, *static_cast<const AlternativeRead*>(args)))
    return false;
  static_cast<V*>(out)->template emplace<I>(std::move(value));
  return true;
}

template <class V>
struct UnionTable;

template <class... Alts>
struct UnionTable<std::variant<Alts...>> {
  using V = std::variant<Alts...>;
  static constexpr std::array<std::string_view, sizeof...(Alts)> tags{Record<Alts>::tag...};
  static constexpr std::array<std::string_view, sizeof...(Alts)> names{Record<Alts>::name...};
  static constexpr std::array<MemberList, sizeof...(Alts)> members{MemberList(Members<Alts>::ops)...};

  static bool read_at(std::size_t index, void* out, const void* args) {
    using Fn = bool (*)(void*, MemberList, const void*);
    static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<Fn, sizeof...(Alts)>{&read_alternative<V, I>...};
    }(std::index_sequence_for<Alts...>{});
    return table[index](out, members[index], args);
  }

  static constexpr UnionOps ops{Union<V>::name, Union<V>::tag_key, holds_members<V>(), numbered_tags<V>(),
                                tags, names, members, &read_at};
};

bool read_union(Reader& r, void* out, const UnionOps& ops);
void write_variant(Writer& w, std::string_view tag_key, std::string_view tag, const void* record,
                   MemberList members);

}  // namespace detail

template <class V>
  requires IsUnion<V>
struct Codec<V> {
  static void write(Writer& w, const V& value) {
    using Table = detail::UnionTable<V>;
    std::size_t index = value.index();
    std::visit(
        [&](const auto& alternative) {
          detail::write_variant(w, Union<V>::tag_key, Table::tags[index], &alternative, Table::members[index]);
        },
        value);
  }

  static bool read(Reader& r, V& value) { return detail::read_union(r, &value, detail::UnionTable<V>::ops); }
};

// ---------------------------------------------------------------------------
// Enumerations: one fixed string per value. Also read in the one-key object
// form {"value": null}; among held members (Reader::held) also {"value": {}},
// with the messages that a reader of a parsed tree gives.

namespace detail {

// Reads one of `names` and gives its position.
bool read_enum(Reader& r, std::size_t& index, std::span<const std::string_view> names, std::string_view enum_name);

template <class E>
struct EnumTable {
  static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{Enum<E>::values[I].second...};
  }(std::make_index_sequence<std::tuple_size_v<decltype(Enum<E>::values)>>{});
};

}  // namespace detail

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

  static bool read(Reader& r, E& value) {
    std::size_t index = 0;
    if (!detail::read_enum(r, index, detail::EnumTable<E>::names, Enum<E>::name))
      return false;
    value = Enum<E>::values[index].first;
    return true;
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

}  // namespace base::json
