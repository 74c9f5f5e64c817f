// Number and path readers shared by every record.
#include "base/json/codec.h"

#include <charconv>

namespace base::json {

// Turns JSON into typed values and back on top of Reader and Writer. The number, key and path
// readers come first; the record, union and enumeration algorithms after them work on untyped
// pointers through the MemberOps and UnionOps tables that codec.h builds for each type. A union
// read finds the tag, then calls `read_at`, which returns through read_alternative_members to
// read_members or read_positional, and a member's own reader may enter another record or union. A
// failing step returns false and its caller passes that up at once, so a record may be left partly
// filled.
bool read_u64(Reader& r, std::uint64_t& v, std::uint64_t max, std::string_view expected) {
  if (r.peek() != Token::Number)
    return r.fail_invalid_type(expected);
  Number number;
  if (!r.read_number(number))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      // `max` lets narrower types share this reader: 4294967296 is refused for "u32" here, before
      // the codec narrows the value.
      if (number.u > max)
        return r.fail_invalid_value(describe(number), expected);
      v = number.u;
      return true;
    case Number::Kind::Signed:
      return r.fail_invalid_value(describe(number), expected);
    case Number::Kind::Float:
      return r.fail(fmt::format("invalid type: {}, expected {}", describe(number), expected));
  }
  // A new Kind needs its own case above, since running out of the switch is undefined behaviour.
  __builtin_unreachable();
}

bool read_i64(Reader& r, std::int64_t& v) {
  if (r.peek() != Token::Number)
    return r.fail_invalid_type("i64");
  Number number;
  if (!r.read_number(number))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      // 9223372036854775808 is one past INT64_MAX; without this check the cast would make it
      // negative.
      if (number.u > static_cast<std::uint64_t>(INT64_MAX))
        return r.fail_invalid_value(describe(number), "i64");
      v = static_cast<std::int64_t>(number.u);
      return true;
    case Number::Kind::Signed:
      v = number.i;
      return true;
    case Number::Kind::Float:
      return r.fail(fmt::format("invalid type: {}, expected i64", describe(number)));
  }
  __builtin_unreachable();
}

bool read_f64(Reader& r, double& v) {
  if (r.peek() != Token::Number)
    return r.fail_invalid_type("f64");
  // Any JSON number: one past a double's range is its nearest double.
  Number number;
  if (!r.read_number(number, OutOfRange::Nearest))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      // Whole numbers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      v = static_cast<double>(number.u);
      return true;
    case Number::Kind::Signed:
      v = static_cast<double>(number.i);
      return true;
    case Number::Kind::Float:
      v = number.d;
      return true;
  }
  __builtin_unreachable();
}

bool parse_u64_key(Reader& r, std::string_view key, std::uint64_t& out) {
  // Rejects the empty key, signs and spaces. Leading zeros pass, so "007" and "7" are the same
  // key.
  bool digits = !key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos;
  if (digits) {
    auto result = std::from_chars(key.data(), key.data() + key.size(), out);
    // Digits alone can still overflow: "18446744073709551616" is one past the largest 64-bit value
    // and fails here.
    if (result.ec == std::errc() && result.ptr == key.data() + key.size())
      return true;
  }
  return r.fail_invalid_value(describe_string(key), "a decimal whole number");
}

bool Codec<std::filesystem::path>::read(Reader& r, std::filesystem::path& v) {
  if (r.peek() != Token::String)
    return r.fail_invalid_type("path string");
  std::string_view text;
  if (!r.read_string(text))
    return false;
  // The path makes its own copy, so it does not depend on the view `text` afterwards.
  v = std::filesystem::path(text);
  return true;
}

}  // namespace base::json

// ---------------------------------------------------------------------------
// Records, unions and enumerations: the algorithms behind the per-type tables.

namespace base::json::detail {

namespace {

// With prefix "struct", name "ChatId" and two members this gives "struct ChatId with 2 elements",
// or just "struct ChatId" without the count.
std::string record_expectation(std::string_view prefix, std::string_view name, std::size_t count, bool with_count) {
  std::string text = fmt::format("{} {}", prefix, name);
  if (with_count)
    text += fmt::format(" with {} element{}", count, count == 1 ? "" : "s");
  return text;
}

// Marks the reader as reading held members for the lifetime of the scope.
class HeldScope {
 public:
  HeldScope(Reader& reader, bool held) : m_reader(reader), m_previous(reader.held()) {
    // An inner scope can switch held reading on but not off, so everything nested in a held member
    // is held too.
    reader.set_held(held || m_previous);
  }
  // Restoring in the destructor covers the early returns of failed reads.
  ~HeldScope() { m_reader.set_held(m_previous); }
  HeldScope(const HeldScope&) = delete;
  HeldScope& operator=(const HeldScope&) = delete;

 private:
  Reader& m_reader;
  bool m_previous;
};

// Reads the tag's value and finds its variant.
bool read_tag(Reader& r, const UnionOps& ops, std::size_t& index) {
  // Without `numbered_tags` a number falls through to the type error below.
  if (ops.numbered_tags && r.peek() == Token::Number) {
    Number number;
    if (!r.read_number(number))
      return false;
    if (number.kind != Number::Kind::Unsigned)
      return r.fail(fmt::format("invalid type: {}, expected variant identifier", describe(number)));
    if (number.u >= ops.tags.size())
      return r.fail_invalid_value(describe(number), fmt::format("variant index 0 <= i < {}", ops.tags.size()));
    index = static_cast<std::size_t>(number.u);
    return true;
  }
  if (r.peek() != Token::String)
    return r.fail_invalid_type("variant identifier");
  std::string_view tag;
  if (!r.read_string(tag))
    return false;
  // The position in `tags` is also the index into `variant_names`, `members` and the table behind
  // `read_at`.
  for (std::size_t i = 0; i < ops.tags.size(); ++i) {
    if (ops.tags[i] == tag) {
      index = i;
      return true;
    }
  }
  return r.fail_unknown_variant(tag, ops.tags);
}

bool lookup_enum(Reader& r, std::string_view name, std::span<const std::string_view> names, std::size_t& index) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      index = i;
      return true;
    }
  }
  return r.fail_unknown_variant(name, names);
}

// Enumerations among held members take the forms that a reader of a parsed
// tree accepts, with its messages.
bool read_enum_held(Reader& r, std::size_t& index, std::span<const std::string_view> names) {
  Token token = r.peek();
  if (token == Token::String) {
    std::string_view name;
    return r.read_string(name) && lookup_enum(r, name, names, index);
  }
  if (token != Token::Object)
    return r.fail_invalid_type("string or map");
  // A tree knows its member count before any name is looked at.
  Reader::Mark start = r.mark();
  if (!r.begin_object())
    return false;
  // The first pass only counts, so an object with two keys fails for its size even if its first
  // name is unknown.
  std::size_t count = 0;
  std::string_view key;
  while (r.next_key(key)) {
    if (!r.skip_value())
      return false;
    ++count;
  }
  if (r.failed())
    return false;
  if (count != 1)
    return r.fail_invalid_value("map", "map with a single key");
  Reader::Mark end = r.mark();
  // The second pass goes back to the opening brace to look at the one name and its value.
  r.reset(start);
  if (!r.begin_object() || !r.next_key(key) || !lookup_enum(r, key, names, index))
    return false;
  Token inner = r.peek();
  if (inner == Token::Object) {
    Reader::Mark unit = r.mark();
    if (!r.begin_object())
      return false;
    if (r.next_key(key)) {
      // `{}` stands for no data. An object with members is rewound to its start before being
      // refused, as with the other mismatches.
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
  // The second pass stopped after the inner value; this moves past the outer closing brace, which
  // the first pass already consumed.
  r.reset(end);
  return true;
}

}  // namespace

// Writes no braces, so that write_variant can put the tag in the same object. Each member gets its
// key, even an absent optional, whose value is null.
void write_members(Writer& w, const void* record, MemberList members) {
  for (const MemberOps& member : members) {
    w.key(member.name);
    member.write(w, record);
  }
}

bool read_members(Reader& r, void* record, MemberList members, std::string_view tag_key, TagKey mode) {
  std::uint64_t seen = 0;
  std::string_view key;
  while (r.next_key(key)) {
    std::size_t index = 0;
    while (index < members.size() && members[index].name != key)
      ++index;
    if (index < members.size()) {
      // One bit per member, in table order. The shift is valid because Members refuses records of
      // more than 64 fields at compile time.
      std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit)
        return r.fail_duplicate_field(key);
      seen |= bit;
      if (!members[index].read(r, record))
        return false;
      continue;
    }
    // Under the other two modes the tag key is skipped like any unknown key.
    if (mode == TagKey::Duplicate && key == tag_key)
      return r.fail_duplicate_field(key);
    if (!r.skip_member())
      return false;
  }
  if (r.failed())
    return false;
  // The first required member that is missing, in declaration order.
  for (std::size_t index = 0; index < members.size(); ++index) {
    // Only Required members are missed here; an absent member of another kind keeps the value the
    // record was built with.
    if (members[index].presence == Presence::Required && !((seen >> index) & 1u))
      return r.fail_missing_field(members[index].name);
  }
  return true;
}

bool read_positional(Reader& r, void* record, MemberList members, std::size_t already, std::string_view prefix,
                     std::string_view name) {
  // The array must reach the last required (or nullable) member.
  std::size_t needed = 0;
  // Members Required, Optional, Nullable need all three elements; Required, Optional need only the
  // first, and the array may end there.
  for (std::size_t index = 0; index < members.size(); ++index) {
    if (members[index].presence == Presence::Required || members[index].presence == Presence::Nullable)
      needed = index + 1;
  }
  std::size_t given = 0;
  for (; given < members.size(); ++given) {
    if (!r.next_element()) {
      if (r.failed())
        return false;
      // `already` adds the tag element, so the reported length is that of the whole array as
      // written.
      if (given < needed)
        return r.fail_invalid_length(already + given, record_expectation(prefix, name, members.size(), true));
      return true;
    }
    if (!members[given].read(r, record))
      return false;
  }
  // Surplus elements are skipped and counted so that the error can name the full length: a tag
  // plus two members given four elements reports 4 where 3 were expected.
  std::size_t total = already + members.size();
  while (r.next_element()) {
    if (!r.skip_value())
      return false;
    ++total;
  }
  if (r.failed())
    return false;
  std::size_t expected = already + members.size();
  if (total != expected)
    return r.fail_invalid_length(total,
                                 fmt::format("{} element{} in sequence", expected, expected == 1 ? "" : "s"));
  return true;
}

bool read_record(Reader& r, void* record, MemberList members, std::string_view name) {
  Token token = r.peek();
  if (token == Token::Object) {
    if (!r.begin_object())
      return false;
    return read_members(r, record, members, {}, TagKey::None);
  }
  if (token == Token::Array) {
    if (!r.begin_array())
      return false;
    return read_positional(r, record, members, 0, "struct", name);
  }
  return r.fail_invalid_type(record_expectation("struct", name, members.size(), false));
}

// Brings the type-specific read_alternative back to the shared readers, with the form that
// read_union chose carried in `args`.
bool read_alternative_members(void* record, MemberList members, const AlternativeRead& args) {
  Reader& r = *args.reader;
  if (args.positional)
    return read_positional(r, record, members, args.already, args.prefix, args.name);
  return read_members(r, record, members, args.tag_key, args.mode);
}

// The tag is written first, which lets read_union take its one-pass route when it reads the object
// back, unless the union holds its members.
void write_variant(Writer& w, std::string_view tag_key, std::string_view tag, const void* record,
                   MemberList members) {
  w.begin_object();
  w.key(tag_key);
  w.string(tag);
  write_members(w, record, members);
  w.end_object();
}

bool read_union(Reader& r, void* out, const UnionOps& ops) {
  const bool held = ops.holds_members;
  Token token = r.peek();
  if (token == Token::Array) {
    if (!r.begin_array())
      return false;
    if (!r.next_element()) {
      if (r.failed())
        return false;
      if (held)
        return r.fail_missing_field(ops.tag_key);
      return r.fail_invalid_length(0, fmt::format("internally tagged enum {}", ops.name));
    }
    std::size_t index = 0;
    if (!read_tag(r, ops, index))
      return false;
    HeldScope scope(r, held);
    // `already` is 1 when the tag element counts towards reported lengths and 0 for held members,
    // where only the variant's own elements count.
    AlternativeRead args{&r, true, held ? 0u : 1u, TagKey::None,
                         ops.members[index].empty() ? "unit variant" : "struct variant",
                         fmt::format("{}::{}", ops.name, ops.variant_names[index]), ops.tag_key};
    return ops.read_at(index, out, &args);
  }
  if (token != Token::Object)
    return r.fail_invalid_type(fmt::format("internally tagged enum {}", ops.name));

  // Marked before the opening brace, because the second pass begins the object again.
  Reader::Mark start = r.mark();
  if (!r.begin_object())
    return false;
  std::string_view key;
  if (!r.next_key(key))
    return r.failed() ? false : r.fail_missing_field(ops.tag_key);
  std::size_t index = 0;
  if (!held && key == ops.tag_key) {
    // The common case: the tag comes first, so the object is read in one pass.
    if (!read_tag(r, ops, index))
      return false;
    // Duplicate makes read_members refuse a second tag, which this single pass has not looked for.
    AlternativeRead args{&r, false, 0, TagKey::Duplicate, {}, {}, ops.tag_key};
    return ops.read_at(index, out, &args);
  }
  // The tag stands later (or the members are held): find it first, then read
  // the object again.
  bool found = false;
  // The first key has been read already, so its value must be handled before the next key is asked
  // for. The loop runs to the end of the object to catch a repeated tag.
  do {
    if (key == ops.tag_key) {
      if (found)
        return r.fail_duplicate_field(ops.tag_key);
      found = true;
      if (!read_tag(r, ops, index))
        return false;
    } else if (!r.skip_value()) {
      return false;
    }
  } while (r.next_key(key));
  if (r.failed())
    return false;
  if (!found)
    return r.fail_missing_field(ops.tag_key);
  Reader::Mark end = r.mark();
  r.reset(start);
  if (!r.begin_object())
    return false;
  HeldScope scope(r, held);
  // The first pass has proved that the tag occurs once, so this pass simply skips it.
  AlternativeRead args{&r, false, 0, TagKey::Skip, {}, {}, ops.tag_key};
  if (!ops.read_at(index, out, &args))
    return false;
  r.reset(end);
  return true;
}

bool read_enum(Reader& r, std::size_t& index, std::span<const std::string_view> names,
               [[maybe_unused]] std::string_view enum_name) {
  // Held members follow other rules: `{"name": {}}` is accepted there but refused below, where the
  // value must be null.
  if (r.held())
    return read_enum_held(r, index, names);
  Token token = r.peek();
  if (token == Token::String) {
    std::string_view name;
    return r.read_string(name) && lookup_enum(r, name, names, index);
  }
  if (token == Token::End)
    return r.fail("EOF while parsing a value");
  if (token != Token::Object)
    return r.fail("expected value");
  // The one-member form of a value without data: {"name": null}.
  if (!r.begin_object())
    return false;
  std::string_view key;
  if (!r.next_key(key))
    return r.failed() ? false : r.fail("expected value");
  // The name is checked before its value, so an unknown name is reported even if the value is
  // wrong too.
  if (!lookup_enum(r, key, names, index))
    return false;
  Token value = r.peek();
  if (value == Token::End)
    return r.fail("EOF while parsing a value");
  if (value != Token::Null)
    return r.fail_invalid_type("unit");
  if (!r.read_null())
    return false;
  // A second key is an error. Asking for it also consumes the closing brace when there is none,
  // and the final check tells that end from a fault in the text.
  if (r.next_key(key))
    return r.fail("expected value");
  return !r.failed();
}

}  // namespace base::json::detail
