// D-Bus values as the framework's proxies see them: the basic types they
// send and read, variants (boxed, to any depth the bus allows), and a marker
// for everything else, which carries its type signature so a reader can say
// what it got instead of failing to parse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace fendrel::dbus {

class Value;
using ValueList = std::vector<Value>;

// Plain value; copies share the boxed content of variants.
class Value {
 public:
  // A value of a type this layer does not read (arrays, structures, the
  // small integer types...), by its D-Bus signature.
  struct Other {
    std::string signature;
    bool operator==(const Other&) const = default;
  };
  // A D-Bus variant: a value that carries its own type.
  struct Variant {
    std::shared_ptr<const Value> inner;
    bool operator==(const Variant& other) const;
  };
  using Data = std::variant<bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double, std::string,
                            Variant, Other>;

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

  const Data& data() const { return m_data; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&m_data);
  }
  // What a variant holds, or null when this is not a variant.
  const Value* variant_inner() const;

  // The D-Bus signature: "u", "s", "v"..., or the other value's own.
  std::string signature() const;

  bool operator==(const Value& other) const { return m_data == other.m_data; }

 private:
  Data m_data;
};

}  // namespace fendrel::dbus
