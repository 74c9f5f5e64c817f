// Trees through our reader and writer.
#include "base/json/value.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace base::json {

namespace {

// Where each key of an object being read stands, so that a repeated key is
// found in constant time: one agent line may hold hundreds of thousands of
// members, and a scan per key would make reading it quadratic. Small objects,
// nearly all of them, are scanned: building a table would cost more.
class MemberIndex {
 public:
  // The members as the list they are: the object's own operator[] takes keys.
  using Members = Value::object_t::Container;

  static constexpr std::size_t k_none = static_cast<std::size_t>(-1);

  // The position of `key` among `members`, or k_none.
  std::size_t find(const Members& members, std::string_view key) {
    if (members.size() < k_scan_limit) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key)
          return i;
      }
      return k_none;
    }
    if (m_slots.empty())
      rebuild(members);
    m_pending_hash = hash(key);
    const std::uint8_t tag = tag_of(m_pending_hash);
    for (std::size_t slot = m_pending_hash & m_mask;; slot = (slot + 1) & m_mask) {
      // The tags are a byte a slot, small enough to stay in cache: a probe
      // reads the larger table of positions, and a member's key, only when a
      // tag agrees.
      const std::uint8_t found = m_tags[slot];
      if (found == 0)
        return k_none;
      if (found != tag)
        continue;
      const std::size_t position = m_slots[slot] - 1;
      if (members[position].first == key)
        return position;
    }
  }

  // Records the member just appended (after a `find` of its key that failed).
  void added(const Members& members) {
    if (m_slots.empty())
      return;
    m_hashes.push_back(m_pending_hash);
    if (members.size() * 2 > m_slots.size()) {
      grow(members.size());
      return;
    }
    place(members.size() - 1);
  }

 private:
  static constexpr std::size_t k_scan_limit = 16;

  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // The hash's top byte, never 0 (an empty slot).
  static std::uint8_t tag_of(std::size_t hash) { return static_cast<std::uint8_t>((hash >> 56) | 1); }

  // The first table, once an object passes the scan limit.
  void rebuild(const Members& members) {
    m_hashes.resize(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
      m_hashes[i] = hash(members[i].first);
    grow(members.size());
  }

  // A table for `count` members at a quarter full, from the kept hashes.
  void grow(std::size_t count) {
    std::size_t size = 64;
    while (size < count * 4)
      size *= 2;
    m_slots.assign(size, 0);
    m_tags.assign(size, 0);
    m_mask = size - 1;
    for (std::size_t i = 0; i < count; ++i)
      place(i);
  }

  void place(std::size_t position) {
    const std::size_t full = m_hashes[position];
    std::size_t slot = full & m_mask;
    while (m_tags[slot] != 0)
      slot = (slot + 1) & m_mask;
    m_tags[slot] = tag_of(full);
    m_slots[slot] = static_cast<std::uint32_t>(position + 1);
  }

  // Open addressing, between a quarter and half full: each slot's tag
  // (0 when empty) and the member's position + 1.
  std::vector<std::uint8_t> m_tags;
  std::vector<std::uint32_t> m_slots;
  std::vector<std::size_t> m_hashes;
  std::size_t m_mask = 0;
  std::size_t m_pending_hash = 0;
};

}  // namespace

bool read_value(Reader& r, Value& out) {
  switch (r.peek()) {
    case Token::Null:
      out = nullptr;
      return r.read_null();
    case Token::Boolean: {
      bool value = false;
      if (!r.read_boolean(value))
        return false;
      out = value;
      return true;
    }
    case Token::Number: {
      Number number;
      if (!r.read_number(number))
        return false;
      switch (number.kind) {
        case Number::Kind::Unsigned: out = number.u; break;
        case Number::Kind::Signed: out = number.i; break;
        case Number::Kind::Float: out = number.d; break;
      }
      return true;
    }
    case Token::String: {
      std::string_view text;
      if (!r.read_string(text))
        return false;
      out = std::string(text);
      return true;
    }
    case Token::Array: {
      if (!r.begin_array())
        return false;
      out = Value::array();
      auto& items = out.get_ref<Value::array_t&>();
      while (r.next_element()) {
        // Read in place: a tree costs one allocation per node, not two.
        items.emplace_back();
        if (!read_value(r, items.back()))
          return false;
      }
      return !r.failed();
    }
    case Token::Object: {
      if (!r.begin_object())
        return false;
      out = Value::object();
      auto& members = out.get_ref<Value::object_t&>();
      members.reserve(4);
      MemberIndex index;
      MemberIndex::Members& list = members;
      std::string_view key;
      while (r.next_key(key)) {
        const std::size_t found = index.find(list, key);
        if (found != MemberIndex::k_none) {
          Value item;
          if (!read_value(r, item))
            return false;
          list[found].second = std::move(item);
          continue;
        }
        // The key's view points into the reader's scratch space, which the
        // value's own strings reuse: the key is copied first.
        members.emplace_back(std::string(key), Value());
        index.added(list);
        if (!read_value(r, members.back().second))
          return false;
      }
      return !r.failed();
    }
    case Token::End:
      return r.fail("EOF while parsing a value");
    case Token::Invalid:
      return r.fail("expected value");
  }
  __builtin_unreachable();
}

void write_value(Writer& w, const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      w.null();
      return;
    case Value::value_t::boolean:
      w.boolean(value.get<bool>());
      return;
    case Value::value_t::number_unsigned:
      w.integer(value.get<std::uint64_t>());
      return;
    case Value::value_t::number_integer:
      w.integer(value.get<std::int64_t>());
      return;
    case Value::value_t::number_float:
      w.number(value.get<double>());
      return;
    case Value::value_t::string:
      w.string(value.get_ref<const std::string&>());
      return;
    case Value::value_t::array:
      w.begin_array();
      for (const Value& item : value)
        write_value(w, item);
      w.end_array();
      return;
    case Value::value_t::object:
      w.begin_object();
      for (const auto& [key, item] : value.items()) {
        w.key(key);
        write_value(w, item);
      }
      w.end_object();
      return;
    case Value::value_t::binary:
      // Binary values never come from JSON text; write them as a byte list.
      w.begin_array();
      for (std::uint8_t byte : value.get_binary())
        w.integer(static_cast<std::uint64_t>(byte));
      w.end_array();
      return;
  }
}

Result<Value> parse(std::string_view text) { return decode<Value>(text); }

std::string dump(const Value& value, Style style) {
  std::string out;
  Writer writer(out, style);
  write_value(writer, value);
  return out;
}

}  // namespace base::json
