// The JSON reader on any bytes: a generic tree and a record with every kind
// of member. What reads must write, and what is written must read back to the
// same value; what fails must say where.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/codec.h"
#include "base/json/value.h"
#include "fuzz/fuzz_target.h"

namespace {

enum class Shade { Light, DarkGrey };

// Both integers reach past what a double holds exactly: a writer that went through double would
// turn a page of 9007199254740993 into 9007199254740992, and the comparison in check_record would
// stop the run.
struct Place {
  std::uint64_t page = 0;
  std::int64_t offset = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// A member added here needs a row in the field list below as well. Without one it keeps its
// default on both sides of the round trip, so the equality check passes without testing it.
struct Entry {
  std::string name;
  std::optional<std::uint64_t> count;
  std::vector<std::string> tags;
  bool flag = false;
  std::uint32_t small = 0;
  // Compared exactly, so the written text must carry enough digits to give back the same double.
  double ratio = 0;
  std::optional<std::filesystem::path> folder;
  Shade shade = Shade::Light;
  std::optional<Place> place;
  std::map<std::string, std::int64_t> weights;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Open {
  Place place;
  friend bool operator==(const Open&, const Open&) = default;
};

// With no members, two of these are always equal; the round trip proves only that the same
// alternative was chosen again.
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};

using Message = std::variant<Open, Close, Entry>;

}  // namespace

// The specializations stand outside the unnamed namespace because C++ wants them in a scope
// enclosing the template, and before the checks that instantiate them.
template <>
struct base::json::Enum<Shade> {
  static constexpr std::string_view name = "Shade";
  static constexpr std::array values = {
      std::pair{Shade::Light, std::string_view("light")},
      std::pair{Shade::DarkGrey, std::string_view("dark_grey")},
  };
};

template <>
struct base::json::Record<Place> {
  static constexpr std::string_view name = "Place";
  static constexpr auto fields = std::make_tuple(json::field("page", &Place::page),
                                                 json::defaulted("offset", &Place::offset));
};

template <>
struct base::json::Record<Entry> {
  using T = Entry;
  static constexpr std::string_view name = "Entry";
  static constexpr std::string_view tag = "entry";
  static constexpr auto fields = std::make_tuple(
      json::field("name", &T::name), json::field("count", &T::count), json::defaulted("tags", &T::tags),
      json::defaulted("flag", &T::flag), json::defaulted("small", &T::small), json::defaulted("ratio", &T::ratio),
      json::field("folder", &T::folder), json::defaulted("shade", &T::shade), json::nullable("place", &T::place),
      json::defaulted("weights", &T::weights));
};

template <>
struct base::json::Record<Open> {
  static constexpr std::string_view name = "Open";
  static constexpr std::string_view tag = "open";
  static constexpr auto fields = std::make_tuple(json::field("place", &Open::place));
};

template <>
struct base::json::Record<Close> {
  static constexpr std::string_view name = "Close";
  static constexpr std::string_view tag = "close";
  static constexpr auto fields = std::tuple<>();
};

template <>
struct base::json::Union<Message> {
  static constexpr std::string_view name = "Message";
  static constexpr std::string_view tag_key = "type";
};

namespace {

bool has_position(const std::string& message) {
  std::size_t line = message.rfind(" at line ");
  return line != std::string::npos && message.find(" column ", line) != std::string::npos;
}

// Compares values instead of texts, since the input may space or order its members differently
// from the writer.
template <class T>
void check_record(std::string_view text) {
  base::Result<T> value = base::json::decode<T>(text);
  if (!value) {
    FUZZ_CHECK(has_position(value.error().message));
    return;
  }
  // Only a path that is not UTF-8 may refuse to be written.
  base::Result<std::string> written = base::json::encode(*value);
  if (!written)
    return;
  base::Result<T> again = base::json::decode<T>(*written);
  // Aborts when there is no value, so the dereference below is reached only with one.
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *value);
}

// The compact dump serves as the normal form: parsing it, or the pretty dump, and dumping again
// must give the same bytes. The last check compares only whether tree and text are accepted, not
// the decoded values.
void check_tree(std::string_view text) {
  base::Result<base::json::Value> tree = base::json::parse(text);
  if (!tree) {
    FUZZ_CHECK(has_position(tree.error().message));
    return;
  }
  std::string compact = base::json::dump(*tree);
  base::Result<base::json::Value> again = base::json::parse(compact);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(base::json::dump(*again) == compact);
  base::Result<base::json::Value> pretty = base::json::parse(base::json::dump(*tree, base::json::Style::Pretty));
  FUZZ_CHECK(pretty.has_value());
  FUZZ_CHECK(base::json::dump(*pretty) == compact);
  // A tree decodes into a record by the same rules as its text does.
  FUZZ_CHECK(base::json::decode_value<Message>(*tree).has_value() == base::json::decode<Message>(compact).has_value());
}

}  // namespace

// Entry is also decoded on its own, so inputs can reach its members without first naming an
// alternative of Message. Empty input goes through all three checks too.
FUZZ_TARGET(json_reader) {
  std::string_view text = base::fuzz::text(input);
  check_tree(text);
  check_record<Message>(text);
  check_record<Entry>(text);
}
