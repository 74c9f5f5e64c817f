// Trees through our reader and writer.
#include "base/json/value.h"

#include <algorithm>

namespace base::json {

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
      std::string_view key;
      while (r.next_key(key)) {
        auto found = std::ranges::find_if(members, [&](const auto& member) { return member.first == key; });
        if (found != members.end()) {
          Value item;
          if (!read_value(r, item))
            return false;
          found->second = std::move(item);
          continue;
        }
        // The key's view points into the reader's scratch space, which the
        // value's own strings reuse: the key is copied first.
        members.emplace_back(std::string(key), Value());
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
