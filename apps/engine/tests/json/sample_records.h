// Small records, a union and an enumeration shaped like the protocol's, for
// testing the codec layer on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/codec.h"
#include "engine/base_names.h"
#include "engine/protocol/chat_id.h"

namespace base::json::testing {

// An enumerator's JSON text is not derived from its name but listed in the Enum specialization
// below, so a new enumerator needs an entry there as well.
enum class Color { Red, DarkBlue };

// A member is tied to its JSON key only by the Record<Sample> tuple below. A new member has to be
// listed there too, while the defaulted comparison picks it up by itself.
struct Sample {
  std::string name;
  std::optional<std::uint64_t> count;
  std::vector<std::string> tags;
  bool flag = false;
  std::uint32_t small = 0;
  double ratio = 0;
  std::optional<std::filesystem::path> folder;
  Color color = Color::Red;

  // Compares member by member, so a ratio of NaN makes a record unequal to itself.
  friend bool operator==(const Sample&, const Sample&) = default;
};

// With no members, two values are equal whenever they are compared, and the field tuple below is
// empty to match.
struct Reconnect {
  friend bool operator==(const Reconnect&, const Reconnect&) = default;
};

struct Stop {
  engine::protocol::ChatId chat;
  friend bool operator==(const Stop&, const Stop&) = default;
};

struct Send {
  engine::protocol::ChatId chat;
  std::string text;
  std::vector<Color> colors;
  friend bool operator==(const Send&, const Send&) = default;
};

using Command = std::variant<Reconnect, Stop, Send>;

}  // namespace base::json::testing

template <>
struct base::json::Enum<base::json::testing::Color> {
  static constexpr std::string_view name = "Color";
  // The array's type is deduced from its elements, which must all have one type. The explicit
  // string_view keeps the pairs from holding const char* instead.
  static constexpr std::array values = {
      std::pair{testing::Color::Red, std::string_view("red")},
      std::pair{testing::Color::DarkBlue, std::string_view("dark_blue")},
  };
};

template <>
struct base::json::Record<base::json::testing::Sample> {
  using T = testing::Sample;
  static constexpr std::string_view name = "Sample";
  // Keys are paired with member pointers. Here tags, flag and color go through defaulted(), the
  // other five through field().
  static constexpr auto fields = std::make_tuple(
      json::field("name", &T::name), json::field("count", &T::count),
      json::defaulted("tags", &T::tags), json::defaulted("flag", &T::flag),
      json::field("small", &T::small), json::field("ratio", &T::ratio),
      json::field("folder", &T::folder), json::defaulted("color", &T::color));
};

template <>
struct base::json::Record<base::json::testing::Reconnect> {
  static constexpr std::string_view name = "Reconnect";
  static constexpr std::string_view tag = "reconnect";
  static constexpr auto fields = std::tuple<>();
};

template <>
struct base::json::Record<base::json::testing::Stop> {
  static constexpr std::string_view name = "Stop";
  static constexpr std::string_view tag = "stop";
  static constexpr auto fields = std::make_tuple(json::field("chat", &testing::Stop::chat));
};

template <>
struct base::json::Record<base::json::testing::Send> {
  using T = testing::Send;
  static constexpr std::string_view name = "Send";
  static constexpr std::string_view tag = "send";
  static constexpr auto fields =
      std::make_tuple(json::field("chat", &T::chat), json::field("text", &T::text),
                      json::defaulted("colors", &T::colors));
};

template <>
struct base::json::Union<base::json::testing::Command> {
  // The key that goes with the tag strings above. In {"type":"stop","chat":{...}} the value of
  // "type" equals the tag of Stop.
  static constexpr std::string_view name = "Command";
  static constexpr std::string_view tag_key = "type";
};
