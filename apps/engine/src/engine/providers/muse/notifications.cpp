// Muse Code's notifications: item snapshots and streamed deltas, the turns
// Muse starts and ends, approvals and questions, token and context usage,
// the end of the session, usage limits and retry notices.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/json/reader.h"
#include "base/text.h"
#include "engine/providers/activity/muse.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/builders.h"
#include "engine/providers/fields.h"
#include "engine/providers/plain_notification.h"
#include "engine/providers/muse/driver.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::muse {

using activity::at;
using activity::text_field;
using protocol::TurnStatus;
namespace event = protocol::event;

namespace {

// Bounds the padding loop in delta: a summary array grows to at most 100 entries, whatever index a
// field names.
constexpr std::size_t k_highest_summary = 99;
// Counted in decoded characters by first_characters, not in bytes; it limits the reason text that
// retry_notice quotes.
constexpr std::size_t k_reason_characters = 200;

// Snapshots and deltas of a message or reasoning item both name their events through this, so a
// streamed piece and a later whole text meet under one id. ActivityOutput events carry the plain
// item id instead.
std::string text_id(std::string_view item) { return "muse-" + std::string(item); }

// The index of a "summary.N" field: digits only, one leading "+" allowed, at
// most 99; nothing for anything else.
std::optional<std::size_t> summary_index(std::string_view field) {
  constexpr std::string_view prefix = "summary.";
  if (!field.starts_with(prefix))
    return std::nullopt;
  std::string_view digits = field.substr(prefix.size());
  // from_chars accepts no plus sign, so it is taken off first. A second one, as in "summary.++5",
  // fails the digit test below.
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // Too many digits for 64 bits come back as an error here. Leading zeros pass, so "summary.007"
  // gives 7.
  if (error != std::errc() || end != digits.data() + digits.size() || index > k_highest_summary)
    return std::nullopt;
  return static_cast<std::size_t>(index);
}

protocol::Question question(std::size_t index, const json::Value& entry) {
  protocol::Question mapped;
  mapped.id = string(entry, "id");
  std::string header = string(entry, "header");
  mapped.text = string(entry, "question");
  // The raw header stands in for a missing question text. The numbered title below is used for the
  // header only, so an entry with neither at index 0 has an empty text under "Question 1".
  if (mapped.text.empty())
    mapped.text = header;
  mapped.options = builders::muse_options(at(entry, "options"));
  mapped.header = header.empty() ? "Question " + std::to_string(index + 1) : header;
  mapped.multi_select = text_field(at(entry, "selection"), "mode") == "multiple";
  return mapped;
}

// The first `limit` characters of `text`; a byte that is not UTF-8 counts as
// one.
std::string_view first_characters(std::string_view text, std::size_t limit) {
  // Moves by whole characters, so the cut never splits a multi-byte one: with a limit of 2, "éab"
  // is cut after 3 bytes, giving "éa". The result is a view into `text`, which must outlive it.
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) {
    std::optional<unicode::CodePoint> point = unicode::decode(text, at);
    at += point ? point->length : 1;
  }
  return text.substr(0, at);
}

// `text` lowercased for the usage-limit test. Only ASCII letters and the two
// characters whose lower case holds an ASCII letter change: the Kelvin sign
// becomes "k" and the dotted capital I becomes "i" with a combining dot. What
// the test looks for (ASCII words and runs of ASCII letters and digits)
// reads the same as after full Unicode lowercasing.
std::string lowered(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // A byte that doesn't decode has length 1 and goes through the ASCII branch, which copies it
    // unchanged.
    std::optional<unicode::CodePoint> point = unicode::decode(text, at);
    std::size_t length = point ? point->length : 1;
    if (point && point->value == 0x212A) {
      out += 'k';
    } else if (point && point->value == 0x130) {
      out += "i\xCC\x87";
    } else if (length == 1) {
      char c = text[at];
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

bool alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether a maximal run of ASCII letters and digits of `text` is "429".
bool has_429(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!alphanumeric(text[at])) {
      ++at;
      continue;
    }
    // The whole run is compared, so "HTTP 429:" matches while "1429" and "429ms" don't.
    std::size_t end = at;
    while (end < text.size() && alphanumeric(text[end]))
      ++end;
    if (text.substr(at, end - at) == "429")
      return true;
    at = end;
  }
  return false;
}

// A reset time in Unix milliseconds as whole seconds: fractions dropped,
// negative values as 0, values past the 64-bit range as its largest value.
// Non-numbers and numbers that are not finite give nothing.
std::optional<std::uint64_t> reset_seconds(const json::Value& value) {
  // Tested before the signed case so that values above the signed 64-bit range are not read
  // through int64_t. 1999 milliseconds give 1.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() / 1000;
  if (value.is_number_integer()) {
    std::int64_t millis = value.get<std::int64_t>();
    return millis < 0 ? 0 : static_cast<std::uint64_t>(millis) / 1000;
  }
  if (value.is_number_float()) {
    double millis = value.get<double>();
    if (!std::isfinite(millis))
      return std::nullopt;
    // The cast saturates: 1e30 becomes the largest 64-bit value, where a plain cast of an
    // out-of-range double would be undefined.
    return saturate_cast<std::uint64_t>(std::trunc(millis / 1000));
  }
  return std::nullopt;
}

// Keeps missing values, other types, NaN and infinities out of the comparisons and the rounding
// done by the callers.
std::optional<double> finite_number(const json::Value& value) {
  if (!value.is_number())
    return std::nullopt;
  double number = value.get<double>();
  if (!std::isfinite(number))
    return std::nullopt;
  return number;
}

}  // namespace

namespace {

// A streamed delta read straight from its line.
struct DeltaLine {
  // Stays false when the line has no "sessionId", so such a delta is dropped just like one of
  // another session.
  bool ours = false;
  std::string item;
  std::string text;
  // Left empty when the line names no field; receive_text then uses "text", as the tree's way
  // does.
  std::optional<std::string> field;
};

// Reads a string member once into `into`; fails on a repeat or another type.
bool read_once(json::Reader& r, std::optional<std::string>& into) {
  std::string_view text;
  // A failure here makes item_delta return nothing for the whole line, so a repeated member or a
  // null is left to the tree's reading rather than decided here.
  if (into || r.peek() != json::Token::String || !r.read_string(text))
    return false;
  into = std::string(text);
  return true;
}

// The params of a delta: the members that matter must be texts, each read
// once; others are skipped. `session` is the driver's session, compared
// where the id lies.
bool read_delta_params(json::Reader& r, DeltaLine& delta, std::string_view session) {
  if (!r.begin_object())
    return false;
  // Kept apart from `ours`, which is also false after a foreign id: a second "sessionId" must fail
  // the line even when the first didn't match.
  bool seen_session = false;
  std::optional<std::string> item, text;
  std::string_view key;
  while (r.next_key(key)) {
    bool read = true;
    if (key == "sessionId") {
      std::string_view id;
      read = !seen_session && r.peek() == json::Token::String && r.read_string(id);
      seen_session = true;
      delta.ours = read && id == session;
    } else if (key == "itemId") {
      read = read_once(r, item);
    } else if (key == "delta") {
      read = read_once(r, text);
    } else if (key == "field") {
      read = read_once(r, delta.field);
    } else {
      read = r.skip_value();
    }
    if (!read)
      return false;
  }
  // The loop also ends when the reader fails, so a broken object has to be told apart from a
  // finished one.
  if (r.failed())
    return false;
  // A missing id or text becomes empty, and delta ignores both: an empty piece returns at once,
  // and snapshot stores no item under an empty id.
  delta.item = std::move(item).value_or("");
  delta.text = std::move(text).value_or("");
  return true;
}

// A line that is a plain "item/delta" notification; nothing for every other
// line, and for any line that the tree could read differently.
std::optional<DeltaLine> item_delta(std::string_view line, std::string_view session) {
  DeltaLine delta;
  auto params = [&](json::Reader& r) { return read_delta_params(r, delta, session); };
  // `delta` may be partly filled when reading fails, so it is returned only after the whole line
  // was accepted.
  if (!read_plain_notification(line, "item/delta", params))
    return std::nullopt;
  return delta;
}

}  // namespace

// Streamed text comes by the thousand in "item/delta" notifications: they
// are read without building a tree, and handled as the tree's way would.
std::optional<Reading> Muse::receive_text(std::string_view line) {
  std::optional<DeltaLine> read = item_delta(line, m_session);
  if (!read)
    return std::nullopt;
  // An empty Reading means the line was handled and has no effect. Returning nullopt, as above,
  // means it was not handled here.
  if (!read->ours)
    return Reading(Effects{});
  // The text is moved on into its event. The field is passed as a view of `read`, which lives
  // until the call returns.
  return Reading(delta(read->item, std::move(read->text), read->field ? std::string_view(*read->field) : "text"));
}

Reading Muse::notification(std::string_view method, const json::Value& params) {
  if (method == "item/delta")
    return Reading(delta(params));
  // The three are handled alike: the item's own revision and status decide what happens, not the
  // method's name.
  if (method == "item/started" || method == "item/updated" || method == "item/completed")
    return Reading(snapshot(at(params, "item")));
  if (method == "turn/started")
    return Reading(turn_started(params));
  if (method == "turn/completed")
    return Reading(turn_completed(params));
  // Outside a running turn there is nothing to show a retry for, so the notice is dropped.
  if (method == "turn/retryScheduled" || method == "turn/modelRetryScheduled") {
    if (!m_busy)
      return Reading(Effects{});
    return Reading(Effects{Effect::status(retry_notice(params))});
  }
  if (method == "session/closed" || method == "view/gap")
    return closed(method, params);
  if (method == "approval/requested")
    return Reading(approval_requested(params));
  if (method == "approval/updated")
    return Reading(approval_updated(params));
  if (method == "approval/resolved")
    return Reading(settled(string(params, "approvalId")));
  if (method == "userInput/requested")
    return Reading(user_input_requested(params));
  if (method == "userInput/settled")
    return Reading(settled(string(params, "userInputId")));
  if (method == "session/tokenUsage")
    return Reading(muse_tokens(params));
  if (method == "session/contextUsage")
    return Reading(muse_context(params));
  // Methods not named above are ignored without an error.
  return Reading(Effects{});
}

// ---- Items -------------------------------------------------------------------------

Effects Muse::snapshot(const json::Value& item) {
  std::string id = string(item, "itemId");
  if (!m_busy || id.empty())
    return {};
  // An item that names a turn must belong to the running turn or to one queued during it. An item
  // without a turn id is accepted.
  if (std::optional<std::string_view> turn = text_field(item, "turnId")) {
    bool ours = (m_turn && *turn == *m_turn) || m_queued.contains(std::string(*turn));
    if (!ours)
      return {};
  }
  std::string kind = string(item, "kind");
  // Returns before the item is stored, so deltas for these kinds find no entry and are dropped
  // too.
  if (kind == "compaction" || kind == "reminderChild" || kind == "userMessage")
    return {};
  // A missing revision counts as 0. With revision 3 stored, another 3 or a 2 is ignored and a 4
  // replaces it; the first snapshot of an item is stored whatever its number.
  std::uint64_t revision = activity::unsigned_integer(at(item, "revision")).value_or(0);
  auto found = m_items.find(id);
  if (found != m_items.end() && found->second.revision >= revision)
    return {};
  // Holds the replaced value including the deltas added to it since. The comparisons below can
  // therefore skip a snapshot that only confirms text already streamed.
  json::Value previous;
  if (found != m_items.end())
    previous = std::exchange(found->second, Item{item, revision}).value;
  else
    m_items.emplace(id, Item{item, revision});

  if (kind == "toolCall" || kind == "subagent" || kind == "workflow")
    return tool(item);
  if (kind == "reasoning") {
    std::string summary = joined(at(item, "summary"));
    if (summary.empty() || summary == joined(at(previous, "summary")))
      return {};
    // The false marks the whole text, replacing what was streamed; delta sends true with a piece
    // to add.
    return {Effect::event(event::Reasoning{text_id(id), std::move(summary), false})};
  }
  if (kind == "agentMessage") {
    std::string text = string(item, "text");
    // An empty text sends nothing, so a snapshot can't blank a message already shown.
    if (text.empty() || text == string(previous, "text"))
      return {};
    return {Effect::event(event::Text{text_id(id), std::move(text), false})};
  }
  return {};
}

Effects Muse::delta(const json::Value& params) {
  return delta(string(params, "itemId"), string(params, "delta"), text_field(params, "field").value_or("text"));
}

Effects Muse::delta(const std::string& id, std::string piece, std::string_view field_name) {
  if (!m_busy || piece.empty())
    return {};
  auto found = m_items.find(id);
  // Only an item known from a snapshot and still in progress takes deltas. One that arrives after
  // the completed snapshot is dropped, which keeps it from being added to the final text a second
  // time.
  if (found == m_items.end() || text_field(found->second.value, "status") != "inProgress")
    return {};
  json::Value& item = found->second.value;
  // Read before the item changes: a member added to it may move the others.
  const std::optional<std::string_view> kind_text = text_field(item, "kind");
  // The kind is reduced to two flags here, because `kind_text` points into the item and must not
  // be read after the appends below.
  const bool message = kind_text == "agentMessage";
  const bool reasoning = kind_text == "reasoning";
  const std::string_view field = field_name;
  // Streamed pieces come by the thousand: each goes into its event without
  // a copy.
  Effects effects;
  // Both names collect under "visibleOutput". The output of a tool without a stored activity, such
  // as one that tool() holds back, is kept in the item but not sent.
  if (field == "output" || field == "visibleOutput") {
    append(item, "visibleOutput", piece);
    if (!m_activities.contains(id))
      return {};
    // A braced list would copy the event, since the elements of an initializer list are const;
    // push_back lets it be moved.
    effects.reserve(1);
    effects.push_back(Effect::event(event::ActivityOutput{id, std::move(piece)}));
    return effects;
  }
  if (field == "text") {
    append(item, "text", piece);
    if (!message)
      return {};
    effects.reserve(1);
    effects.push_back(Effect::event(event::Text{text_id(id), std::move(piece), true}));
    return effects;
  }
  std::optional<std::size_t> index = summary_index(field);
  if (!index)
    return {};
  // The summary grows in place: a long summary streamed in many deltas
  // would otherwise be copied, and joined twice, for every one of them.
  json::Value& summary = item["summary"];
  // Indexing creates a missing "summary" as a non-array value; that, and a member of any other
  // type, is replaced by an empty array.
  if (!summary.is_array())
    summary = json::Value::array();
  // Indexes may arrive out of order: "summary.2" on an empty array first adds three empty entries.
  // Joining skips the ones that stay empty, so they leave no gaps.
  while (summary.size() < *index + 1)
    summary.push_back("");
  // Must agree with what joined() counts, non-empty texts, or the shortcut below would send
  // something other than the joined summary's growth.
  auto shown = [&](std::size_t at) {
    return summary[at].is_string() && !summary[at].get_ref<const std::string&>().empty();
  };
  // Mostly the delta extends the last entry that is shown, so the joined
  // summary grows at its end; only a change in the middle joins it whole.
  bool at_end = true;
  // For ["A", "", "C"], a delta to entry 0 finds "C" behind it and takes the slow way; a delta to
  // entry 2 is at the end.
  for (std::size_t later = *index + 1; later < summary.size() && at_end; ++later)
    at_end = !shown(later);
  std::string before = at_end ? std::string() : joined(summary);
  // Read before the piece is added, as it decides below whether a separator is due.
  const bool was_shown = shown(*index);
  json::Value& entry = summary[*index];
  if (entry.is_string())
    entry.get_ref<std::string&>() += piece;
  else
    entry = piece;
  // The entry is stored for any kind of item, but only reasoning shows its summary.
  if (!reasoning)
    return {};
  if (at_end) {
    bool earlier = false;
    for (std::size_t at = 0; at < *index && !earlier; ++at)
      earlier = shown(at);
    // The first piece of an entry brings the blank line that joined() would put before it: "B" for
    // ["A", ""] is sent as "\n\nB", and a following "C" goes out alone.
    std::string added = !was_shown && earlier ? "\n\n" + piece : std::move(piece);
    return {Effect::event(event::Reasoning{text_id(id), std::move(added), true})};
  }
  std::string after = joined(summary);
  if (before == after)
    return {};
  // A change in the middle can still read as growth: "A" added to entry 0 of ["", "A"] turns "A"
  // into "A\n\nA", and only "\n\nA" is sent.
  if (after.starts_with(before))
    return {Effect::event(event::Reasoning{text_id(id), after.substr(before.size()), true})};
  // Otherwise the whole summary replaces the shown one: "B" added to entry 0 of ["A", "C"] turns
  // "A\n\nC" into "AB\n\nC", which no appended piece could produce.
  return {Effect::event(event::Reasoning{text_id(id), std::move(after), false})};
}

Effects Muse::tool(const json::Value& item) {
  protocol::Activity shown = activity::muse(item);
  std::string name = string(item, "tool");
  // Calls of these tools are shown only once they fail. Until then they aren't stored in
  // m_activities either, so their output deltas stay unsent.
  if ((name == "workflow" || name == "subagent_spawn" || name == "request_user_input") &&
      shown.state != protocol::ActivityState::Failed)
    return {};
  auto found = m_activities.find(shown.id);
  // A snapshot with a higher revision but the same visible activity sends nothing.
  if (found != m_activities.end() && found->second == shown)
    return {};
  m_activities[shown.id] = shown;
  return {Effect::event(event::Activity{std::move(shown)})};
}

// ---- Turns -------------------------------------------------------------------------

Effects Muse::turn_started(const json::Value& params) {
  std::string turn = string(params, "turnId");
  if (turn.empty() || turn == m_turn)
    return {};
  // Neither case produces an event. The idle turn is the latest one started while the driver
  // wasn't busy; queued ids let snapshot accept the items of turns started during the running one.
  if (!m_busy)
    m_idle_turn = std::move(turn);
  else
    m_queued.insert(std::move(turn));
  return {};
}

Effects Muse::turn_completed(const json::Value& params) {
  std::string turn = string(params, "turnId");
  // Done before the busy test, because this turn may end while the driver is idle.
  if (m_idle_turn == turn)
    m_idle_turn.reset();
  if (!m_busy)
    return {};
  // The end of another turn, or of any turn while the running one's id is still unknown, must not
  // finish the driver's turn.
  if (turn != m_turn) {
    m_queued.erase(turn);
    return {};
  }
  const json::Value& error = at(params, "error");
  std::optional<std::string> detail;
  if (std::optional<std::string_view> message = text_field(error, "message"))
    detail = std::string(*message);
  else if (std::optional<std::string_view> reason = text_field(params, "reason"))
    detail = std::string(*reason);
  // An empty message doesn't fall back to "reason"; it gives way to the default texts below.
  if (detail && detail->empty())
    detail.reset();
  std::string terminal = string(params, "terminal");
  // Tested before m_stopping: a turn that completed although a stop was under way still counts as
  // completed.
  if (terminal == "completed")
    return finish(TurnStatus::Completed, std::nullopt);
  // While stopping, every other ending is the expected result of the interrupt and is reported
  // without an error text, even a failure.
  if (m_stopping)
    return finish(TurnStatus::Interrupted, std::nullopt);
  if (terminal == "cancelled")
    return finish(TurnStatus::Interrupted, detail.value_or("Muse cancelled this turn."));
  std::string text = detail.value_or("Muse's turn failed.");
  // The usage-limit event is made first, because `text` is moved into finish afterwards, and it
  // goes out ahead of the effects that end the turn.
  Effects effects = limited(error, text);
  Effects finished = finish(TurnStatus::Failed, std::move(text));
  effects.insert(effects.end(), std::make_move_iterator(finished.begin()), std::make_move_iterator(finished.end()));
  return effects;
}

Reading Muse::closed(std::string_view method, const json::Value& params) {
  // With no turn running and no prompt held, nobody is waiting, so the session is only marked as
  // not open. Otherwise the loss has to be reported.
  if (!m_busy && !m_prompt) {
    m_opened = false;
    return Reading(Effects{});
  }
  if (method == "view/gap")
    return failure("Muse lost part of this conversation's updates. Send again to resume it.");
  // A session that closes while the user's stop is pending ends the turn as interrupted. A gap has
  // already failed above, stopping or not.
  if (m_busy && m_stopping)
    return Reading(finish(TurnStatus::Interrupted, std::nullopt));
  return failure("Muse closed this session (" + string(params, "reason") + "). Send again to open it again.");
}

// ---- Approvals and questions --------------------------------------------------------

Effects Muse::approval_requested(const json::Value& params) {
  std::string id = string(params, "approvalId");
  if (id.empty() || m_pending.contains(id))
    return {};
  // Stored before present is called, which looks the approval up by id. It counts as unopened
  // until present shows it.
  m_pending[id] = Pending{approval_request(id, params), Kind{Kind::Type::Approval, params}, false};
  return present(id);
}

Effects Muse::approval_updated(const json::Value& params) {
  std::string id = string(params, "approvalId");
  auto found = m_pending.find(id);
  // Approvals and questions share one map, so an update carrying a question's id is ignored.
  if (found == m_pending.end() || found->second.kind.type != Kind::Type::Approval)
    return {};
  json::Value& stored = found->second.kind.value;
  const json::Value& requirement = at(params, "currentRequirementId");
  // Compared before the loop below overwrites the stored id. A missing or null id is no change.
  bool changed = !requirement.is_null() && requirement != at(stored, "currentRequirementId");
  if (stored.is_object()) {
    // Only these members are taken over, and a missing one keeps its old value. They are stored
    // even when the requirement is the same, though the request is then not shown again.
    for (std::string_view name : {"currentRequirementId", "availableChoices", "subject"}) {
      const json::Value& value = at(params, name);
      if (!value.is_null())
        stored[std::string(name)] = value;
    }
  }
  if (!changed)
    return {};
  Effects effects;
  // The request on screen is withdrawn before the new one appears under the same id. If it was
  // already answered or never shown, there is nothing to withdraw.
  if (found->second.open)
    effects.push_back(Effect::event(event::RequestResolved{id}));
  found->second.open = false;
  Effects shown = present(id);
  effects.insert(effects.end(), std::make_move_iterator(shown.begin()), std::make_move_iterator(shown.end()));
  return effects;
}

Effects Muse::user_input_requested(const json::Value& params) {
  std::string id = string(params, "userInputId");
  if (id.empty() || m_pending.contains(id))
    return {};
  json::Value questions = at(params, "questions").is_array() ? at(params, "questions") : json::Value::array();
  // Muse still gets a reply when no turn can take the question or there is nothing to ask. The
  // request isn't put in m_pending, so a later "userInput/settled" for it has no effect.
  if (!m_busy || m_stopping || questions.empty()) {
    json::Value cancel = json::Value::object();
    cancel["userInputId"] = id;
    cancel["reason"] = std::string(k_dismissed);
    return {command("userInput/cancel", std::move(cancel), Call{Call::Type::Quiet})};
  }
  protocol::UserRequest request;
  request.id = id;
  request.title = "Muse needs your answer";
  for (std::size_t i = 0; i < questions.size(); ++i)
    request.questions.push_back(question(i, questions[i]));
  // The request is copied here because the event below takes the original. The questions are kept
  // as Muse sent them, next to the form shown to the user.
  m_pending[id] = Pending{request, Kind{Kind::Type::Question, std::move(questions)}, true};
  return {Effect::event(event::Request{std::move(request)})};
}

Effects Muse::present(const std::string& id) {
  auto found = m_pending.find(id);
  if (found == m_pending.end() || found->second.kind.type != Kind::Type::Approval)
    return {};
  json::Value params = found->second.kind.value;
  // Without a running turn, or while it is stopping, the approval is declined without being shown.
  // It isn't marked open, so its later settling sends no RequestResolved.
  if (!m_busy || m_stopping)
    return {decide(params, refusal(params), Call{Call::Type::Quiet})};
  protocol::UserRequest request = approval_request(id, params);
  const json::Value* once = allow_once(params);
  std::optional<std::string_view> once_id = once ? text_field(*once, "choiceId") : std::nullopt;
  // Full access alone isn't enough: the approval must also name a subagent as its origin and offer
  // a one-time choice with an id. Any other approval is shown to the user.
  bool automatic = once_id && full_access() && at(params, "subagentOrigin").is_object();
  found->second.request = request;
  if (!automatic) {
    found->second.open = true;
    return {Effect::event(event::Request{std::move(request)})};
  }
  std::string choice_id(*once_id);
  // The request id travels with the call, so a refusal of this answer can be traced back to the
  // approval. `open` stays false, as the user never saw the request.
  return {decide(params, std::move(choice_id), Call{Call::Type::Reply, id}),
          Effect::event(event::Status{"Allowed automatically (Full access): " + target(params)})};
}

Effects Muse::settled(const std::string& id) {
  auto found = m_pending.find(id);
  if (found == m_pending.end())
    return {};
  // Read before the entry is erased. A request that was never shown, or was already answered, is
  // removed without an event.
  bool open = found->second.open;
  m_pending.erase(found);
  if (!open)
    return {};
  return {Effect::event(event::RequestResolved{id})};
}

// ---- Usage limits and retries --------------------------------------------------------

Effects Muse::limited(const json::Value& error, std::string_view text) const {
  return muse::limited(m_usage, error, text, m_wall());
}

Effects limited(const json::Value& usage, const json::Value& error, std::string_view text, std::uint64_t now) {
  const json::Value& quota = at(error, "quota");
  std::string lower = lowered(text);
  // Any one of these signs is enough, but 429 in the text counts only together with "quota" or
  // "usage limit", since that status alone can mean ordinary rate limiting.
  bool limit = quota.is_object() || text_field(at(error, "data"), "kind") == "quotaExceeded" ||
               activity::signed_integer(at(error, "code")) == -32050 ||
               (has_429(lower) && (lower.find("quota") != std::string::npos ||
                                   lower.find("usage limit") != std::string::npos));
  if (!limit)
    return {};
  std::vector<std::optional<std::uint64_t>> candidates;
  for (std::string_view window : {"window", "weekly"}) {
    const json::Value& entry = at(usage, window);
    std::optional<double> used = finite_number(at(entry, "usedPercent"));
    // A window at 99.9 percent is left out. An exhausted one without a usable reset time adds an
    // empty candidate, which the loop below skips.
    if (entry.is_object() && used && *used >= 100)
      candidates.push_back(reset_seconds(at(entry, "resetsAtMs")));
  }
  if (quota.is_object())
    candidates.push_back(reset_seconds(at(quota, "resetsAtMs")));
  std::optional<std::uint64_t> resets_at;
  // With `now` at 1000, candidates 900, 1500 and 4000 give 4000. If none lies ahead, the event
  // still goes out, without a reset time.
  for (const std::optional<std::uint64_t>& candidate : candidates) {
    if (candidate && *candidate > now && (!resets_at || *candidate > *resets_at))
      resets_at = candidate;
  }
  return {Effect::event(event::Limited{resets_at})};
}

std::string retry_notice(const json::Value& params) {
  std::string head = "Muse is retrying";
  std::optional<double> delay = finite_number(at(params, "retryDelayMs"));
  // Shorter or missing delays are left out, so the notice never says "in 0s". 1500 milliseconds
  // round to "2s".
  if (delay && *delay >= 1000)
    head += " in " + std::to_string(saturate_cast<std::uint64_t>(std::round(*delay / 1000))) + "s";
  std::optional<std::uint64_t> next = activity::unsigned_integer(at(params, "nextAttempt"));
  std::optional<std::uint64_t> most = activity::unsigned_integer(at(params, "maxAttempts"));
  if (next && most)
    head += " (attempt " + std::to_string(*next) + " of " + std::to_string(*most) + ")";
  std::string detail;
  std::optional<std::string_view> reason = text_field(params, "reason");
  std::optional<std::uint64_t> status = activity::unsigned_integer(at(params, "httpStatus"));
  std::string kind = string(params, "errorKind");
  // An empty reason counts as missing, and the HTTP status is preferred to the error kind. A delay
  // of 1500, attempt 2 of 5 and status 503 give "Muse is retrying in 2s (attempt 2 of 5): Model
  // request failed (HTTP 503)".
  if (reason && !reason->empty())
    detail = std::string(first_characters(*reason, k_reason_characters));
  else if (status)
    detail = "Model request failed (HTTP " + std::to_string(*status) + ")";
  else if (!kind.empty())
    detail = "Model request failed (" + kind + ")";
  else
    detail = "Model request failed";
  return head + ": " + detail;
}

}  // namespace engine::providers::muse
