// The saved records' conversions and their hand-written JSON parts: a saved
// message's shared body, the lenient "action" of a saved thread, and the
// thread list's arrangement.
#include "desktop/ai/storage/records.h"

#include <cstdio>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace desktop::ai::storage {

SavedMessage saved_message(const Message& message) {
  return SavedMessage{message.role, message.body, message.provider_id, message.attachments, message.time,
                      message.ended};
}

Message live_message(const SavedMessage& saved) {
  return Message{saved.role, saved.body, saved.provider_id, saved.attachments, saved.time, saved.ended};
}

std::vector<SavedMessage> saved_messages(const std::vector<Message>& messages) {
  std::vector<SavedMessage> out;
  out.reserve(messages.size());
  for (const Message& message : messages)
    out.push_back(saved_message(message));
  return out;
}

std::string item_key(const ActivityEntry& entry) { return fmt::format("{}:{}", entry.turn, entry.item.id); }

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

// The arrangement as the table reads it: groupings in "order" by name.
struct ThreadViewWire {
  bool archived = false;
  thread_view::GroupBy group = thread_view::GroupBy::None;
  thread_view::SortBy sort = thread_view::SortBy::Created;
  std::vector<std::string> collapsed;
  std::vector<std::pair<thread_view::GroupBy, std::vector<std::string>>> order;
};

}  // namespace

}  // namespace desktop::ai::storage

template <>
struct base::json::Record<desktop::ai::storage::SavedMessageWire> {
  using T = desktop::ai::storage::SavedMessageWire;
  static constexpr std::string_view name = "SavedMessage";
  static constexpr auto fields = std::make_tuple(
      json::field("role", &T::role), json::field("body", &T::body), json::field("provider_id", &T::provider_id),
      json::defaulted("attachments", &T::attachments), json::defaulted("time", &T::time),
      json::defaulted("ended", &T::ended));
};

template <>
struct base::json::Record<desktop::ai::storage::ThreadViewWire> {
  using T = desktop::ai::storage::ThreadViewWire;
  static constexpr std::string_view name = "ThreadView";
  static constexpr auto fields =
      std::make_tuple(json::defaulted("archived", &T::archived), json::defaulted("group", &T::group),
                      json::defaulted("sort", &T::sort), json::defaulted("collapsed", &T::collapsed),
                      json::defaulted("order", &T::order));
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

bool Codec<SavedThread>::read(Reader& r, SavedThread& thread) {
  SavedThreadReading fresh;
  if (!detail::read_record(r, &fresh, detail::Members<SavedThreadReading>::ops, Record<SavedThread>::name))
    return false;
  if (fresh.action_read) {
    fresh.action = fresh.action_read->value;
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

bool Codec<ThreadView>::read(Reader& r, ThreadView& view) {
  desktop::ai::storage::ThreadViewWire wire;
  if (!json::read(r, wire))
    return false;
  ThreadView fresh;
  fresh.archived = wire.archived;
  fresh.group = wire.group;
  fresh.sort = wire.sort;
  fresh.collapsed.insert(wire.collapsed.begin(), wire.collapsed.end());
  for (auto& [grouping, keys] : wire.order)
    fresh.order.emplace_back(std::string(Codec<desktop::ai::thread_view::GroupBy>::text(grouping)), std::move(keys));
  view = std::move(fresh);
  return true;
}

}  // namespace base::json

namespace desktop::ai::thread_view {

std::optional<std::string> group_name(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  bool pending_space = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out.push_back(' ');
      ++characters;
      pending_space = false;
    }
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    // A malformed sequence counts as one character, as its replacement would.
    if (++characters > 40)
      return std::nullopt;
  }
  if (out.empty() || characters > 40)
    return std::nullopt;
  return out;
}

}  // namespace desktop::ai::thread_view
