// D-Bus values as the framework's proxies see them: the basic types they
// send and read, variants (boxed, to any depth the bus allows), arrays and
// dictionaries (with their element types, so an empty one still has a
// signature), and a marker for everything else, which carries its type
// signature so a reader can say what it got instead of failing to parse.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fendrel::dbus {

class Value;
using ValueList = std::vector<Value>;
struct DictEntry;
using DictEntries = std::vector<DictEntry>;

// Plain value; copies share the boxed content of variants, arrays and
// dictionaries.
class Value {
 public:
  // A value of a type this layer does not read (structures, the small
  // integer types, object paths...), by its D-Bus signature.
  struct Other {
    Other() = default;
    Other(std::string signature, std::string text = {}) : signature(std::move(signature)), text(std::move(text)) {}  // NOLINT(google-explicit-constructor)

    std::string signature;
    // What an object path or a type signature says; empty for the other
    // types.
    std::string text;
    bool operator==(const Other&) const = default;
  };
  // A D-Bus variant: a value that carries its own type.
  struct Variant {
    std::shared_ptr<const Value> inner;
    bool operator==(const Variant& other) const;
  };
  // An array of values that all have `element_signature`.
  struct Array {
    std::string element_signature;
    std::shared_ptr<const ValueList> items;
    bool operator==(const Array& other) const;
  };
  // A dictionary (an array of key-value entries): keys of a basic type,
  // values of one type, in the order sent; a key may repeat.
  struct Dict {
    std::string key_signature;
    std::string value_signature;
    std::shared_ptr<const DictEntries> entries;
    bool operator==(const Dict& other) const;
  };
  using Data = std::variant<bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double, std::string,
                            Variant, Array, Dict, Other>;

  Value() : m_data(Other{""}) {}
  Value(bool value) : m_data(value) {}
  Value(std::int32_t value) : m_data(value) {}
  Value(std::uint32_t value) : m_data(value) {}
  Value(std::int64_t value) : m_data(value) {}
  Value(std::uint64_t value) : m_data(value) {}
  Value(double value) : m_data(value) {}
  Value(std::string value) : m_data(std::move(value)) {}
  Value(const char* value) : m_data(std::string(value)) {}
  Value(Other other) : m_data(std::move(other)) {}

  // `inner` wrapped in a variant.
  static Value variant(Value inner);
  // An array of `element_signature` ("s", "v", "a{sv}"...). Items of
  // another type are kept as given; sending such an array fails.
  static Value array(std::string element_signature, ValueList items);
  // A dictionary "a{<key><value>}".
  static Value dict(std::string key_signature, std::string value_signature, DictEntries entries);
  // "as".
  static Value strings(const std::vector<std::string>& items);
  // "a{sv}": each value goes into a variant of its own.
  static Value variant_dict(std::vector<std::pair<std::string, Value>> entries);

  const Data& data() const { return m_data; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&m_data);
  }
  // What a variant holds, or null when this is not a variant.
  const Value* variant_inner() const;
  // The items of an array, or null when this is not one.
  const ValueList* array_items() const;
  // The entries of a dictionary, or null when this is not one.
  const DictEntries* dict_entries() const;
  // The texts of an "as" array; nothing for any other value.
  std::optional<std::vector<std::string>> string_items() const;
  // The value of the first entry under the string `key` of a dictionary
  // with string keys; null when there is none or this is no such
  // dictionary.
  const Value* find(std::string_view key) const;

  // The D-Bus signature: "u", "s", "v", "as", "a{sv}"..., or the other
  // value's own.
  std::string signature() const;

  bool operator==(const Value& other) const { return m_data == other.m_data; }

 private:
  Data m_data;
};

// Plain value.
struct DictEntry {
  Value key;
  Value value;
  bool operator==(const DictEntry&) const = default;
};

}  // namespace fendrel::dbus
