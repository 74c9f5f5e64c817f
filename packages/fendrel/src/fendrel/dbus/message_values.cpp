#include "fendrel/dbus/message_values.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include <sdbus-c++/sdbus-c++.h>

namespace fendrel::dbus {

namespace {

// D-Bus allows 32 levels of containers; variants inside variants beyond
// that are not read.
constexpr int k_deepest_variant = 32;

// Appends `value`; a variant is opened around its inner value's own
// signature, so variants nest as deep as they were built (the library's
// variant type would copy an inner variant instead of wrapping it).
base::Result<void> write_value(sdbus::Message& message, const Value& value, int depth) {
  return std::visit(
      [&message, depth](const auto& item) -> base::Result<void> {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, Value::Other>) {
          return base::failure("a value of type \"" + item.signature + "\" can't be sent");
        } else if constexpr (std::is_same_v<T, Value::Variant>) {
          if (!item.inner)
            return base::failure("an empty variant can't be sent");
          if (depth >= k_deepest_variant)
            return base::failure("a variant is nested too deeply to send");
          const std::string signature = item.inner->signature();
          if (item.inner->template get_if<Value::Other>())
            return base::failure("a value of type \"" + signature + "\" can't be sent");
          message.openVariant(signature);
          TRY(write_value(message, *item.inner, depth + 1));
          message.closeVariant();
          return {};
        } else {
          message << item;
          return {};
        }
      },
      value.data());
}

template <class T>
Value read_as(const sdbus::Variant& variant) {
  return Value(variant.get<T>());
}

Value from_variant(const sdbus::Variant& variant, int depth) {
  const std::string type = variant.peekValueType();
  if (type == "b")
    return read_as<bool>(variant);
  if (type == "i")
    return read_as<std::int32_t>(variant);
  if (type == "u")
    return read_as<std::uint32_t>(variant);
  if (type == "x")
    return read_as<std::int64_t>(variant);
  if (type == "t")
    return read_as<std::uint64_t>(variant);
  if (type == "d")
    return read_as<double>(variant);
  if (type == "s")
    return read_as<std::string>(variant);
  if (type == "v" && depth < k_deepest_variant)
    return Value::variant(from_variant(variant.get<sdbus::Variant>(), depth + 1));
  return Value::Other{type};
}

template <class T>
Value read_plain(sdbus::Message& message) {
  T item{};
  message >> item;
  return Value(std::move(item));
}

template <class T>
Value skip_as_other(sdbus::Message& message, const char* signature) {
  T item{};
  message >> item;
  return Value::Other{signature};
}

}  // namespace

base::Result<void> write_arguments(sdbus::Message& message, const ValueList& values) {
  try {
    for (const Value& value : values)
      TRY(write_value(message, value, 0));
  } catch (const sdbus::Error& error) {
    return base::failure("a D-Bus message could not be written: " + error.getMessage());
  }
  return {};
}

base::Result<ValueList> read_arguments(sdbus::Message& message) {
  ValueList values;
  try {
    message.rewind(true);
    while (true) {
      std::string type;
      std::string contents;
      message.peekType(type, contents);
      if (type.empty() || type[0] == '\0')
        break;
      switch (type[0]) {
        case 'b': values.push_back(read_plain<bool>(message)); break;
        case 'i': values.push_back(read_plain<std::int32_t>(message)); break;
        case 'u': values.push_back(read_plain<std::uint32_t>(message)); break;
        case 'x': values.push_back(read_plain<std::int64_t>(message)); break;
        case 't': values.push_back(read_plain<std::uint64_t>(message)); break;
        case 'd': values.push_back(read_plain<double>(message)); break;
        case 's': values.push_back(read_plain<std::string>(message)); break;
        case 'y': values.push_back(skip_as_other<std::uint8_t>(message, "y")); break;
        case 'n': values.push_back(skip_as_other<std::int16_t>(message, "n")); break;
        case 'q': values.push_back(skip_as_other<std::uint16_t>(message, "q")); break;
        case 'o': values.push_back(skip_as_other<sdbus::ObjectPath>(message, "o")); break;
        case 'g': values.push_back(skip_as_other<sdbus::Signature>(message, "g")); break;
        case 'h': values.push_back(skip_as_other<sdbus::UnixFd>(message, "h")); break;
        case 'v': {
          sdbus::Variant variant;
          message >> variant;
          values.push_back(Value::variant(from_variant(variant, 1)));
          break;
        }
        default: {
          // A container: the generic reader cannot step over it, so the
          // arguments end here.
          std::string signature = type == "a"   ? "a" + contents
                                  : type == "r" ? "(" + contents + ")"
                                  : type == "e" ? "{" + contents + "}"
                                                : type + contents;
          values.push_back(Value::Other{std::move(signature)});
          return values;
        }
      }
    }
  } catch (const sdbus::Error& error) {
    return base::failure("an unreadable D-Bus message: " + error.getMessage());
  }
  return values;
}

}  // namespace fendrel::dbus
