/*
 * Converts between `Value` trees and the library's D-Bus messages, in both directions by
 * recursion. Writing walks a tree and opens and closes a container around each nested level,
 * checking that items match the declared type. Reading peeks at the next type, enters containers
 * by the signature found there and rebuilds the tree. Types that `Value` does not model come back
 * as `Value::Other`, which the writer refuses, so not every message that was read can be sent
 * again.
 */
#include "fendrel/dbus/message_values.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <sdbus-c++/sdbus-c++.h>

namespace fendrel::dbus {

namespace {

// D-Bus allows 32 levels of arrays and 32 of structures; variants count as
// well. Values nested deeper than that are not sent, and a reader never
// meets them (the library refuses such messages).
constexpr int k_deepest_nesting = 64;

base::Result<void> write_value(sdbus::Message& message, const Value& value, int depth);

base::Result<void> write_contained(sdbus::Message& message, const Value& item, const std::string& expected,
                                   const char* container, int depth) {
  // Checked before anything is appended, because the surrounding container was already opened for
  // `expected`: an "i" item in an array of "s" fails here with both types named.
  const std::string signature = item.signature();
  if (signature != expected)
    return base::failure(fmt::format("{} of \"{}\" can't hold a value of type \"{}\"", container, expected, signature));
  return write_value(message, item, depth);
}

// Appends `value`; a variant is opened around its inner value's own
// signature, so variants nest as deep as they were built (the library's
// variant type would copy an inner variant instead of wrapping it).
base::Result<void> write_value(sdbus::Message& message, const Value& value, int depth) {
  // Arguments start at depth 0 and each container or variant adds one, so depths 0 to 63 pass and
  // 64 is refused. This also bounds the recursion.
  if (depth >= k_deepest_nesting)
    return base::failure("a value is nested too deeply to send");
  return std::visit(
      [&message, depth](const auto& item) -> base::Result<void> {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, Value::Other>) {
          // An `Other` holds a signature and at most some text, not a typed value that could be
          // appended.
          return base::failure("a value of type \"" + item.signature + "\" can't be sent");
        } else if constexpr (std::is_same_v<T, Value::Variant>) {
          if (!item.inner)
            return base::failure("an empty variant can't be sent");
          const std::string signature = item.inner->signature();
          // Caught before the variant is opened, with the same message the recursion would give.
          if (item.inner->template get_if<Value::Other>())
            return base::failure("a value of type \"" + signature + "\" can't be sent");
          message.openVariant(signature);
          TRY(write_value(message, *item.inner, depth + 1));
          message.closeVariant();
          return {};
        } else if constexpr (std::is_same_v<T, Value::Array>) {
          // The element signature is stored with the array, so an empty or null item list still
          // goes out with its proper type.
          message.openContainer(item.element_signature);
          if (item.items)
            for (const Value& element : *item.items)
              TRY(write_contained(message, element, item.element_signature, "an array", depth + 1));
          message.closeContainer();
          return {};
        } else if constexpr (std::is_same_v<T, Value::Dict>) {
          // With key "s" and value "v" the entry is "sv": the array is opened with "{sv}", each
          // entry with the bare "sv".
          const std::string entry = item.key_signature + item.value_signature;
          message.openContainer("{" + entry + "}");
          if (item.entries) {
            for (const DictEntry& element : *item.entries) {
              message.openDictEntry(entry);
              TRY(write_contained(message, element.key, item.key_signature, "a dictionary's key", depth + 1));
              TRY(write_contained(message, element.value, item.value_signature, "a dictionary's value", depth + 1));
              message.closeDictEntry();
            }
          }
          message.closeContainer();
          return {};
        } else {
          // What remains are the plain types, which the library's own operator appends.
          message << item;
          return {};
        }
      },
      value.data());
}

template <class T>
Value read_plain(sdbus::Message& message) {
  T item{};
  message >> item;
  return Value(std::move(item));
}

template <class T>
Value skip_as_other(sdbus::Message& message, const char* signature) {
  // The value is read only to move past it; the next peek would otherwise meet it again. Just the
  // signature is kept.
  T item{};
  message >> item;
  return Value::Other{signature};
}

// An object path or a signature: not sent by this layer, but its text is
// kept (a portal names its request objects so).
template <class T>
Value read_as_other(sdbus::Message& message, const char* signature) {
  T item{};
  message >> item;
  return Value::Other{signature, std::string(item)};
}

// The type of what comes next in the current container, or nothing at its
// end.
bool peek_next(sdbus::Message& message, std::string& type, std::string& contents) {
  message.peekType(type, contents);
  // At the end the type can be a string holding a single NUL, which is not empty, hence the second
  // test.
  return !type.empty() && type[0] != '\0';
}

Value read_value(sdbus::Message& message, const std::string& type, const std::string& contents);

// The items of the container just entered, up to its end.
ValueList read_items(sdbus::Message& message) {
  // Serves the message's top level as well as arrays, structures and dictionary entries. It ends
  // because each `read_value` consumes exactly one complete value.
  ValueList items;
  std::string type;
  std::string contents;
  while (peek_next(message, type, contents))
    items.push_back(read_value(message, type, contents));
  return items;
}

// Reads the value whose type `peekType` gave.
Value read_value(sdbus::Message& message, const std::string& type, const std::string& contents) {
  // `contents` matters only for containers: it is the signature inside the variant, array or
  // structure, and is what the library needs to enter it. `type` must come from a `peek_next` that
  // returned true.
  switch (type[0]) {
    case 'b': return read_plain<bool>(message);
    case 'i': return read_plain<std::int32_t>(message);
    case 'u': return read_plain<std::uint32_t>(message);
    case 'x': return read_plain<std::int64_t>(message);
    case 't': return read_plain<std::uint64_t>(message);
    case 'd': return read_plain<double>(message);
    case 's': return read_plain<std::string>(message);
    case 'y': return skip_as_other<std::uint8_t>(message, "y");
    case 'n': return skip_as_other<std::int16_t>(message, "n");
    case 'q': return skip_as_other<std::uint16_t>(message, "q");
    case 'o': return read_as_other<sdbus::ObjectPath>(message, "o");
    case 'g': return read_as_other<sdbus::Signature>(message, "g");
    case 'h': return skip_as_other<sdbus::UnixFd>(message, "h");
    case 'v': {
      message.enterVariant(contents);
      std::string inner_type;
      std::string inner_contents;
      Value inner = peek_next(message, inner_type, inner_contents)
                        ? read_value(message, inner_type, inner_contents)
                        : Value(Value::Other{""});
      message.exitVariant();
      // Wrapped again rather than flattened, so a variant within a variant keeps both levels and
      // readers must unwrap with `variant_inner`.
      return Value::variant(std::move(inner));
    }
    case 'a': {
      message.enterContainer(contents);
      // Four characters is the shortest dictionary entry: two braces, a key and a one-character
      // value, as in "{sv}". Other contents are an ordinary array's element type.
      if (contents.size() >= 4 && contents.front() == '{' && contents.back() == '}') {
        // "{sa{sv}}" becomes "sa{sv}", later split into key "s" and value "a{sv}". Taking the
        // types from the signature lets an empty dictionary keep them.
        const std::string entry = contents.substr(1, contents.size() - 2);
        DictEntries entries;
        std::string entry_type;
        std::string entry_contents;
        while (peek_next(message, entry_type, entry_contents)) {
          message.enterDictEntry(entry);
          ValueList pair = read_items(message);
          message.exitDictEntry();
          if (pair.size() == 2)
            entries.push_back(DictEntry{std::move(pair[0]), std::move(pair[1])});
        }
        message.exitContainer();
        // A dictionary's key is one basic type: one character.
        return Value::dict(entry.substr(0, 1), entry.substr(1), std::move(entries));
      }
      ValueList items = read_items(message);
      message.exitContainer();
      return Value::array(contents, std::move(items));
    }
    case 'r': {
      message.enterStruct(contents);
      // The fields are read and discarded so that the structure is consumed before it is left;
      // callers see only a signature such as "(ii)".
      static_cast<void>(read_items(message));
      message.exitStruct();
      return Value::Other{"(" + contents + ")"};
    }
    default:
      // Thrown, not returned, because the readers have no error result; `read_arguments` turns it
      // into a failure.
      throw sdbus::Error("org.freedesktop.DBus.Error.InvalidSignature",
                         fmt::format("an unknown D-Bus type \"{}\"", type));
  }
}

}  // namespace

// Stops at the first value that can't be written. What came before is already appended, so after a
// failure the message is incomplete and must not be sent.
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
  try {
    // Goes back to the start of the whole message, so the result does not depend on what was read
    // from it before.
    message.rewind(true);
    return read_items(message);
  } catch (const sdbus::Error& error) {
    return base::failure("an unreadable D-Bus message: " + error.getMessage());
  }
}

}  // namespace fendrel::dbus
