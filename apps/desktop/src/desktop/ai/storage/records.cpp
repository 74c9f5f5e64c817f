// The saved records' conversions and their hand-written JSON parts: a saved
// message's shared body, the lenient "action" of a saved thread, and the
// thread list's arrangement.
#include "desktop/ai/storage/records.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/json/value.h"

namespace desktop::ai::storage {

// The members are filled by position, so the arguments must follow SavedMessage's declaration
// order. Its time and ended are both 64-bit integers, and swapping them would still compile.
SavedMessage saved_message(const Message& message) {
  return SavedMessage{message.role, message.body, message.provider_id, message.attachments, message.time,
                      message.ended};
}

Message live_message(const SavedMessage& saved) {
  return Message{saved.role, saved.body, saved.provider_id, saved.attachments, saved.time, saved.ended};
}

// Yields for each message what saved_message yields, in the same order, so a field added to one
// conversion has to be added to the other.
std::vector<SavedMessage> saved_messages(const std::vector<Message>& messages) {
  // Built in place: a snapshot after a chunk of a long reply converts the
  // whole list, and most messages carry no provider id or attachment.
  std::vector<SavedMessage> out;
  out.reserve(messages.size());
  for (const Message& message : messages) {
    SavedMessage& saved = out.emplace_back();
    saved.role = message.role;
    saved.body = message.body;
    // A fresh element already has no provider id and no attachments, so skipping the assignment
    // leaves the same value.
    if (message.provider_id)
      saved.provider_id = message.provider_id;
    if (!message.attachments.empty())
      saved.attachments = message.attachments;
    saved.time = message.time;
    saved.ended = message.ended;
  }
  return out;
}

// Turn 3 with item id "a7" gives "3:a7". The key identifies the stored row within its thread and
// kind, so after a change of format the rows already stored would no longer be matched by upserts
// or deletes.
std::string item_key(const ActivityEntry& entry) { return fmt::format("{}:{}", entry.turn, entry.item.id); }

// Turn 3 gives "3", so a thread has one change row for each turn.
std::string item_key(const changes::ChangeEntry& entry) { return fmt::format("{}", entry.turn); }

namespace {

// A saved message as the table reads it; the body becomes the shared text.
struct SavedMessageWire {
  Role role = Role::User;
  std::string body;
  std::optional<std::string> provider_id;
  std::vector<engine::protocol::Attachment> attachments;
  std::int64_t time = 0;
  std::int64_t ended = 0;
};

}  // namespace

}  // namespace desktop::ai::storage

// The reading half of the message's stored form; the codec below writes the other half by hand, so
// a key has to be added in both places. Attachments, time and ended may be missing and then read
// as empty and 0, while role and body must be present.
template <>
struct base::json::Record<desktop::ai::storage::SavedMessageWire> {
  using T = desktop::ai::storage::SavedMessageWire;
  static constexpr std::string_view name = "SavedMessage";
  static constexpr auto fields = std::make_tuple(
      json::field("role", &T::role), json::field("body", &T::body), json::field("provider_id", &T::provider_id),
      json::defaulted("attachments", &T::attachments), json::defaulted("time", &T::time),
      json::defaulted("ended", &T::ended));
};

namespace base::json {

using desktop::ai::storage::SavedMessage;
using desktop::ai::storage::SavedThread;
using desktop::ai::storage::detail::ActionReading;
using desktop::ai::storage::detail::SavedThreadReading;
using desktop::ai::thread_view::ThreadView;

void Codec<SavedMessage>::write(Writer& w, const SavedMessage& message) {
  w.begin_object();
  w.key("role");
  json::write(w, message.role);
  w.key("body");
  w.string(message.body.view());
  w.key("provider_id");
  json::write(w, message.provider_id);
  w.key("attachments");
  json::write(w, message.attachments);
  w.key("time");
  json::write(w, message.time);
  w.key("ended");
  json::write(w, message.ended);
  w.end_object();
}

// Reads into a local record first, so a failed read leaves the caller's message as it was.
bool Codec<SavedMessage>::read(Reader& r, SavedMessage& message) {
  desktop::ai::storage::SavedMessageWire wire;
  if (!json::read(r, wire))
    return false;
  message = SavedMessage{wire.role,        fendrel::SharedString(wire.body), std::move(wire.provider_id),
                         std::move(wire.attachments), wire.time,            wire.ended};
  return true;
}

void Codec<ActionReading>::write(Writer& w, const ActionReading& action) {
  if (action.value)
    json::write(w, *action.value);
  else
    w.null();
}

// Only strings are read leniently: a text that names no action becomes the stray and the read
// still succeeds. A value of another type goes to the action's own codec, and its failure fails
// the whole read.
bool Codec<ActionReading>::read(Reader& r, ActionReading& action) {
  action = {};
  if (r.peek() != Token::String) {
    desktop::ai::actions::MessageAction value{};
    if (!json::read(r, value))
      return false;
    action.value = value;
    return true;
  }
  std::string text;
  if (!r.read_string(text))
    return false;
  // The names are compared exactly, so a different spelling or letter case ends up as a stray.
  for (const auto& [value, name] : Enum<desktop::ai::actions::MessageAction>::values) {
    if (text == name) {
      action.value = value;
      return true;
    }
  }
  action.stray = std::move(text);
  return true;
}

void Codec<SavedThread>::write(Writer& w, const SavedThread& thread) {
  w.begin_object();
  detail::write_members(w, &thread, detail::Members<SavedThread>::ops);
  w.end_object();
}

// Reads into the derived form, which has the extra lenient action, and hands on only its
// SavedThread part. The caller's thread is replaced only once everything has been read.
bool Codec<SavedThread>::read(Reader& r, SavedThread& thread) {
  SavedThreadReading fresh;
  if (!detail::read_record(r, &fresh, detail::Members<SavedThreadReading>::ops, Record<SavedThread>::name))
    return false;
  // The table for reading fills action_read and not action, so it is carried over here, before the
  // base part is moved out. A stray has no value and so leaves the action empty.
  if (fresh.action_read) {
    fresh.action = fresh.action_read->value;
    // Logged after the whole record is read, because keys come in any order and the id may follow
    // the action.
    if (fresh.action_read->stray)
      std::fprintf(stderr, "conversations: thread %llu: \"action\" holds an unknown action; read as none\n",
                   static_cast<unsigned long long>(fresh.id));
  }
  thread = std::move(static_cast<SavedThread&>(fresh));
  return true;
}

void Codec<ThreadView>::write(Writer& w, const ThreadView& view) {
  w.begin_object();
  w.key("archived");
  json::write(w, view.archived);
  w.key("group");
  json::write(w, view.group);
  w.key("sort");
  json::write(w, view.sort);
  w.key("collapsed");
  w.begin_array();
  for (const std::string& key : view.collapsed)
    w.string(key);
  w.end_array();
  // The order is written as an array of pairs and not as an object, so that its sequence is kept:
  // one grouping g with keys a and b gives [["g",["a","b"]]].
  w.key("order");
  w.begin_array();
  for (const auto& [grouping, keys] : view.order) {
    w.begin_array();
    // A grouping that names none of the five is kept as its text.
    w.string(grouping);
    json::write(w, keys);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

namespace {

using desktop::ai::thread_view::GroupBy;
using desktop::ai::thread_view::SortBy;

// The precision arguments are needed because a string view need not end in a null character.
void note_view_field(std::string_view field, std::string_view reason) {
  std::fprintf(stderr, "conversations: \"view\": \"%.*s\" %.*s; it takes its default\n",
               static_cast<int>(field.size()), field.data(), static_cast<int>(reason.size()), reason.data());
}

// One field of the arrangement from its value; false (with the field's log
// line) when the value does not read.
template <class T>
bool read_view_field(std::string_view field, const Value& value, T& out) {
  // Decodes into a separate result, so a value that fails leaves the field at what it held.
  Result<T> read = decode_value<T>(value);
  if (!read) {
    note_view_field(field, "cannot be read (" + read.error().message + ")");
    return false;
  }
  out = std::move(*read);
  return true;
}

// The positions matter twice: read_view_value switches on them, and the array form of a view gives
// its values in this order. A new name needs its own case there, since the default branch takes
// every index from 4 up.
constexpr std::array<std::string_view, 5> k_view_fields{"archived", "group", "sort", "collapsed", "order"};

// Reads one field by its place in `k_view_fields` into `view`.
bool read_view_value(std::size_t field, const Value& value, ThreadView& view) {
  const std::string_view name = k_view_fields[field];
  switch (field) {
    case 0: return read_view_field(name, value, view.archived);
    case 1: return read_view_field(name, value, view.group);
    case 2: return read_view_field(name, value, view.sort);
    // Stored as a list and held as a set, so repeated keys merge into one.
    case 3: {
      std::vector<std::string> keys;
      if (!read_view_field(name, value, keys))
        return false;
      view.collapsed = std::set<std::string>(keys.begin(), keys.end());
      return true;
    }
    // The groupings pass through the enum and back to text, so the view holds the codec's own
    // spelling of each. The old order is cleared only after all pairs have been read.
    default: {
      std::vector<std::pair<GroupBy, std::vector<std::string>>> pairs;
      if (!read_view_field(name, value, pairs))
        return false;
      view.order.clear();
      for (auto& [grouping, keys] : pairs)
        view.order.emplace_back(std::string(Codec<GroupBy>::text(grouping)), std::move(keys));
      return true;
    }
  }
}

}  // namespace

// Field by field: a value that does not read leaves its field at the default
// with one log line, so a damaged field never hides the saved threads. Only a
// text that is not JSON at all fails.
bool Codec<ThreadView>::read(Reader& r, ThreadView& view) {
  ThreadView fresh;
  std::array<bool, k_view_fields.size()> done{};
  // A field counts as done only when its value was readable. If "sort" comes three times and the
  // first is unreadable, the second is used and the third is logged and dropped.
  const auto take = [&](std::size_t field, const Value& value) {
    if (done[field]) {
      note_view_field(k_view_fields[field], "is given again (the first readable value is kept)");
      return;
    }
    done[field] = read_view_value(field, value, fresh);
  };
  const Token next = r.peek();
  if (next == Token::Object) {
    if (!r.begin_object())
      return false;
    std::string_view key;
    while (r.next_key(key)) {
      // The key is only a view, and the name is still needed after the reader has moved on to the
      // value, so it is copied first.
      const std::string name(key);
      Value value;
      // The value is read even under an unknown key, because the reader has to get past it to
      // reach the next one.
      if (!read_value(r, value))
        return false;
      const auto known = std::find(k_view_fields.begin(), k_view_fields.end(), name);
      if (known != k_view_fields.end())
        take(static_cast<std::size_t>(known - k_view_fields.begin()), value);
    }
    // The loop ends both at the close of the object and on malformed text; this check tells the
    // two apart.
    if (r.failed())
      return false;
  } else if (next == Token::Array) {
    // Values without keys are taken by position: three values set archived, group and sort, and
    // the other two fields keep their defaults.
    Value values;
    if (!read_value(r, values))
      return false;
    std::size_t field = 0;
    for (const Value& value : values) {
      if (field == k_view_fields.size()) {
        std::fprintf(stderr, "conversations: \"view\" has more than %zu values; the rest are skipped\n",
                     k_view_fields.size());
        break;
      }
      take(field++, value);
    }
  } else {
    // A lone value such as null or a number is still consumed, so that whatever follows it can be
    // read.
    Value value;
    if (!read_value(r, value))
      return false;
    std::fprintf(stderr, "conversations: \"view\" is not an object; the default arrangement is used\n");
  }
  view = std::move(fresh);
  return true;
}

}  // namespace base::json

namespace desktop::ai::thread_view {

std::optional<std::string> group_name(std::string_view text) {
  std::size_t characters = 0;
  // A negative code point is how ICU's UTF-8 macros report malformed bytes; the guard keeps those
  // out of the whitespace lookup.
  std::string out = collapse_blanks(text, [](std::int32_t c) { return c >= 0 && u_isUWhiteSpace(c); }, &characters);
  // The limit applies to the collapsed text: 40 characters pass, 41 give no name.
  if (out.empty() || characters > 40)
    return std::nullopt;
  return out;
}

}  // namespace desktop::ai::thread_view
