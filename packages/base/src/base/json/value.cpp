// Trees through our reader and writer.
#include "base/json/value.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <functional>
#include <string_view>
#include <vector>

namespace base::json {

namespace {

using Members = Value::object_t::Container;

// Objects up to this many members find a repeated key by a scan as they are
// read; nearly every object is this small.
constexpr std::size_t k_scan_limit = 16;

std::uint64_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

// The members of a large object are read without looking each key up, since
// one agent line may hold hundreds of thousands of them and a lookup per key
// (a scan, or a table far larger than the cache) dominates the read. Their
// hashes are kept instead, and once the object has ended a repeated key is
// found by sorting them: a few passes in order over memory.
class RepeatedKeys {
 public:
  bool active() const { return !m_hashes.empty(); }

  // Starts keeping hashes, with those of the members read so far.
  void start(const Members& members) {
    m_hashes.reserve(members.size() * 2);
    for (const auto& member : members)
      m_hashes.push_back(key_hash(member.first));
  }

  void add(std::string_view key) { m_hashes.push_back(key_hash(key)); }

  // Gives each repeated key's last value to its first place and drops the
  // later places, keeping the order of the rest.
  void merge(Members& members) {
    std::vector<Keyed> sorted = sorted_by_hash();
    std::vector<std::uint8_t> dropped;
    for (std::size_t begin = 0; begin < sorted.size();) {
      std::size_t end = begin + 1;
      while (end < sorted.size() && low_bits(sorted[end].hash) == low_bits(sorted[begin].hash))
        ++end;
      // A run holds its members in their order, and is nearly always one long.
      for (std::size_t first = begin; first + 1 < end; ++first) {
        const Keyed& a = sorted[first];
        if (!dropped.empty() && dropped[a.position])
          continue;
        std::size_t last = a.position;
        for (std::size_t later = first + 1; later < end; ++later) {
          const Keyed& b = sorted[later];
          if (b.hash != a.hash || members[b.position].first != members[a.position].first)
            continue;
          if (dropped.empty())
            dropped.assign(members.size(), 0);
          dropped[b.position] = 1;
          last = b.position;
        }
        if (last != a.position)
          members[a.position].second = std::move(members[last].second);
      }
      begin = end;
    }
    if (dropped.empty())
      return;
    // The keys are const in place, so the kept members move into a new list.
    Members kept;
    kept.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!dropped[i])
        kept.emplace_back(std::move(members[i]));
    }
    members.swap(kept);
  }

 private:
  struct Keyed {
    std::uint64_t hash;
    std::size_t position;
  };

  static constexpr int k_digit_bits = 11;
  static constexpr int k_passes = 3;
  static constexpr std::uint64_t k_low_mask = (std::uint64_t{1} << (k_digit_bits * k_passes)) - 1;

  static std::uint64_t low_bits(std::uint64_t hash) { return hash & k_low_mask; }

  // The members by the low 33 bits of their hashes, by a stable radix sort:
  // equal hashes stand together, in the members' order.
  std::vector<Keyed> sorted_by_hash() const {
    std::vector<Keyed> items(m_hashes.size());
    for (std::size_t i = 0; i < items.size(); ++i)
      items[i] = Keyed{m_hashes[i], i};
    std::vector<Keyed> scratch(items.size());
    constexpr std::size_t k_buckets = std::size_t{1} << k_digit_bits;
    for (int pass = 0; pass < k_passes; ++pass) {
      const int shift = pass * k_digit_bits;
      std::array<std::size_t, k_buckets> starts{};
      for (const Keyed& item : items)
        ++starts[(item.hash >> shift) & (k_buckets - 1)];
      std::size_t sum = 0;
      for (std::size_t& start : starts)
        sum += std::exchange(start, sum);
      for (const Keyed& item : items)
        scratch[starts[(item.hash >> shift) & (k_buckets - 1)]++] = item;
      items.swap(scratch);
    }
    return items;
  }

  std::vector<std::uint64_t> m_hashes;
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
      Members& list = members;
      RepeatedKeys repeated;
      std::string_view key;
      while (r.next_key(key)) {
        if (!repeated.active()) {
          if (list.size() < k_scan_limit) {
            auto found = std::ranges::find_if(list, [&](const auto& member) { return member.first == key; });
            if (found != list.end()) {
              Value item;
              if (!read_value(r, item))
                return false;
              found->second = std::move(item);
              continue;
            }
          } else {
            repeated.start(list);
          }
        }
        if (repeated.active())
          repeated.add(key);
        // The key's view points into the reader's scratch space, which the
        // value's own strings reuse: the key is copied first.
        members.emplace_back(std::string(key), Value());
        if (!read_value(r, members.back().second))
          return false;
      }
      if (r.failed())
        return false;
      if (repeated.active())
        repeated.merge(list);
      return true;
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
