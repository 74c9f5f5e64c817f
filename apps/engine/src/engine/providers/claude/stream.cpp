// Reading Claude Code's output: the steps every line goes through, and the
// conversation lines (user, assistant and the partial stream).
#include "engine/providers/claude/driver.h"

#include "base/json/reader.h"
#include "engine/base_names.h"

#include "engine/protocol/envelope.h"
#include "engine/protocol/merge.h"
#include "engine/providers/activity/claude.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/claude/records.h"
#include "engine/providers/claude/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::claude {

using protocol::ActivityState;

using activity::at;

// The result is a view into `text`, which must outlive it. In "  hi \n" the first kept index is 2
// and the last is 3, which gives the two characters "hi"; a blank text gives an empty view.
static std::string_view trim(std::string_view text) {
  constexpr std::string_view spaces = " \t\r\n\f\v";
  std::size_t start = text.find_first_not_of(spaces);
  if (start == std::string_view::npos)
    return {};
  std::size_t end = text.find_last_not_of(spaces);
  return text.substr(start, end - start + 1);
}

namespace {

// A string value's text; nothing for any other value.
std::optional<std::string> read_text(json::Reader& r) {
  std::string_view value;
  if (r.peek() != json::Token::String || !r.read_string(value))
    return std::nullopt;
  return std::string(value);
}

// Reads an object whose "type" is `type` and takes a text from its member
// `inner` through `read_inner`. Nothing when the type differs, the member is
// missing, a member that matters repeats (the tree would keep the last one,
// which this reader cannot know yet), or `refused` holds a string.
template <class ReadInner>
std::optional<std::string> typed_text(json::Reader& r, std::string_view type, std::string_view inner,
                                      ReadInner read_inner, std::string_view refused = {}) {
  if (!r.begin_object())
    return std::nullopt;
  // Members may come in any order, so the inner text can be read before the type is known. The
  // flags catch repeats, and `typed` is judged after the whole object has been read.
  bool seen_type = false, seen_inner = false, seen_refused = false, typed = false;
  std::optional<std::string> text;
  std::string_view key;
  while (r.next_key(key)) {
    if (key == "type") {
      if (seen_type)
        return std::nullopt;
      seen_type = true;
      std::optional<std::string> value = read_text(r);
      if (!value)
        return std::nullopt;
      typed = *value == type;
    } else if (key == inner) {
      if (seen_inner)
        return std::nullopt;
      seen_inner = true;
      text = read_inner(r);
      if (!text)
        return std::nullopt;
    } else if (!refused.empty() && key == refused) {
      // A null here is skipped and the object still counts, so "parent_tool_use_id": null passes
      // while a string id ends the read.
      if (seen_refused || r.peek() == json::Token::String)
        return std::nullopt;
      seen_refused = true;
      if (!r.skip_value())
        return std::nullopt;
    } else if (!r.skip_value()) {
      return std::nullopt;
    }
  }
  // The loop also ends when reading fails, so failed() tells a broken object from a complete one.
  // `text` is still empty if the inner member was missing.
  if (r.failed() || !typed)
    return std::nullopt;
  return text;
}

// The text of a line that is a plain streamed text delta of the main
// conversation (a sub-agent's line names its parent with a string); nothing
// for every other line and for any line the tree could read differently.
std::optional<std::string> text_delta(std::string_view line) {
  // The lambdas nest from the inside out: stream_event, then its content_block_delta, then the
  // text_delta. A thinking_delta fails at the innermost level, and that nothing passes up through
  // the outer two.
  json::Reader r(line);
  auto delta = [](json::Reader& reader) { return typed_text(reader, "text_delta", "text", read_text); };
  auto event = [&](json::Reader& reader) { return typed_text(reader, "content_block_delta", "delta", delta); };
  std::optional<std::string> text = typed_text(r, "stream_event", "event", event, "parent_tool_use_id");
  if (!text || !r.finish())
    return std::nullopt;
  return text;
}

}  // namespace

// A short way for the most common streamed line, without building a JSON tree. It gives the same
// event as the text_delta branch of stream_event; nothing means the line was not handled and no
// state was changed.
std::optional<Reading> Claude::receive_text(std::string_view line) {
  // Only in the plain state of a running turn: every other state has work
  // of its own for a streamed line (waking, a held result).
  if (!m_running || m_held_result)
    return std::nullopt;
  std::optional<std::string> text = text_delta(line);
  if (!text)
    return std::nullopt;
  // stream_event resets this too; the two ways must leave the same state behind.
  m_quiet_since.reset();
  return Reading(Effects{event(protocol::event::Text{m_message_id, std::move(*text), true})});
}

// The order of the steps matters: a sub-agent's line leaves before it can change m_last_uuid or
// wake a turn, and a steering echo leaves before dispatch can treat it as user content.
Reading Claude::receive(json::Value value) {
  if (m_held_result)
    m_held_at = now();

  // A string parent marks a line of a sub-agent, whose work is shown inside the tool that started
  // it and not as part of the main conversation.
  if (const json::Value* parent = member(value, "parent_tool_use_id"); parent && parent->is_string())
    return Reading(subagent_line(value));

  std::string type = string(value, "type");
  if (type == "user" || type == "assistant") {
    if (const json::Value* uuid = member(value, "uuid"); uuid && uuid->is_string())
      m_last_uuid = uuid->get<std::string>();
  }

  // A user line with the uuid of the steering message shows that Claude Code has taken it up. The
  // result held until then is dropped, and the steer is reported under its own request number.
  if (type == "user" && m_steer_uuid && string(value, "uuid") == *m_steer_uuid) {
    m_steer_uuid.reset();
    m_held_result.reset();
    return Reading(Effects{event(protocol::event::SteerResult{m_steer_request, std::nullopt})});
  }

  // These lines show that the model is at work. Arriving while no turn runs, they mean Claude Code
  // has gone on by itself, so the driver opens a woken turn for them.
  bool starts_turn = type == "stream_event" || type == "assistant" ||
                     (type == "system" && string(value, "subtype") == "init");
  if (!m_running && !m_woke && m_ready && !m_stopping && starts_turn) {
    // Set before dispatch, which asks turn_runs() whether to handle conversation lines. The
    // message id, error and thinking of the previous turn are cleared so that they don't leak into
    // this one.
    m_woke = true;
    m_message_id.clear();
    m_last_error.reset();
    m_last_thinking.reset();
    Reading inner = dispatch(value);
    if (!inner)
      return inner;
    // Woke goes ahead of the line's own effects, so the turn is announced before its first
    // content.
    Effects effects{event(protocol::event::Woke{}), status_event("Claude is following up")};
    if (*inner)
      append(effects, std::move(**inner));
    return Reading(std::move(effects));
  }
  return dispatch(value);
}

// User, assistant, stream and result lines count during a turn and otherwise give no effects. The
// other known types are passed on in either case, and an unknown type is ignored. `line` may be
// moved from afterwards, as result_line takes it over.
Reading Claude::dispatch(json::Value& line) {
  std::string type = string(line, "type");
  bool runs = turn_runs();
  if (type == "user")
    return Reading(runs ? user_line(line) : Effects{});
  if (type == "assistant")
    return Reading(runs ? assistant_line(line) : Effects{});
  if (type == "stream_event")
    return Reading(runs ? stream_event(line) : Effects{});
  if (type == "system")
    return system_line(line);
  if (type == "result")
    return Reading(runs ? result_line(std::move(line)) : Effects{});
  if (type == "control_request")
    return Reading(request(line));
  if (type == "control_response")
    return control_response(line);
  if (type == "control_cancel_request")
    return Reading(control_cancel(line));
  if (type == "rate_limit_event")
    return Reading(rate_limit(line));
  if (type == "command_lifecycle")
    return Reading(command_lifecycle(line));
  return Reading(Effects{});
}

// Lists the sub-agent's tool calls in the output of the parent tool, one title per row: calls
// titled A and B add "A\nB\n". A parent that m_tools doesn't know is skipped.
Effects Claude::subagent_line(const json::Value& line) {
  if (string(line, "type") != "assistant" || !turn_runs())
    return {};
  auto parent = m_tools.find(string(line, "parent_tool_use_id"));
  if (parent == m_tools.end())
    return {};
  const json::Value& content = at(at(line, "message"), "content");
  if (!content.is_array())
    return {};
  bool appended = false;
  for (const json::Value& block : content) {
    if (string(block, "type") != "tool_use")
      continue;
    std::string id = string(block, "id");
    // The insert fails for an id already listed, so a tool call that arrives again adds no second
    // row.
    if (!m_subagent_tools.insert(id).second)
      continue;
    protocol::Activity child = activity::claude(id, string(block, "name"), at(block, "input"));
    if (!parent->second.output)
      parent->second.output = std::string();
    protocol::append_activity_text(*parent->second.output, child.title + "\n");
    appended = true;
  }
  if (!appended)
    return {};
  return {event(protocol::event::Activity{parent->second})};
}

Effects Claude::user_line(const json::Value& line) {
  Effects effects;
  if (std::optional<std::string> feedback = stop_hook_feedback(line)) {
    protocol::Activity hook;
    hook.id = "stop-hook-" + string(line, "uuid");
    hook.kind = protocol::ActivityKind::Tool;
    hook.title = "Stop hook sent feedback";
    hook.output = std::move(*feedback);
    hook.state = ActivityState::Completed;
    effects.push_back(event(protocol::event::Activity{std::move(hook)}));
  }
  // "async_launched" means that the launch has returned while the work goes on, so the tool stays
  // running. This applies to each result block of the line that isn't an error.
  ActivityState success = string(at(line, "tool_use_result"), "status") == "async_launched"
                              ? ActivityState::Running
                              : ActivityState::Completed;
  const json::Value& content = at(at(line, "message"), "content");
  if (!content.is_array())
    return effects;
  for (const json::Value& block : content) {
    if (string(block, "type") != "tool_result")
      continue;
    auto found = m_tools.find(string(block, "tool_use_id"));
    if (found == m_tools.end())
      continue;
    protocol::Activity& tool_activity = found->second;
    const json::Value& is_error = at(block, "is_error");
    tool_activity.state = is_error.is_boolean() && is_error.get<bool>() ? ActivityState::Failed : success;
    // A question's activity keeps the output it has; for other tools the result text replaces it,
    // including rows that subagent_line added.
    if (tool_activity.title != "User question")
      tool_activity.output = activity::result_text(at(block, "content"));
    effects.push_back(event(protocol::event::Activity{tool_activity}));
  }
  return effects;
}

// Handles a complete message or a part of one: lines with the same message id build on each other
// through m_text, the thinking counter and m_last_thinking.
Effects Claude::assistant_line(const json::Value& line) {
  const json::Value& message = at(line, "message");
  std::string id = string(message, "id");
  m_message_id = id;
  m_quiet_since.reset();
  Effects effects = claude_context(at(message, "usage"));
  append(effects, claude_limit(at(at(line, "api_error_params"), "rate_limit_info")));

  const json::Value& content = at(message, "content");
  std::string joined = content_text(content);
  if (std::string code = string(line, "error"); !code.empty()) {
    std::string trimmed(trim(joined));
    // The message's own text is preferred, so " Limit reached \n" is shown as "Limit reached". A
    // blank text or one like "API Error: 500" gives way to the sentence for the code.
    std::string shown = trimmed.empty() || trimmed.starts_with("API Error") ? assistant_error(code) : trimmed;
    effects.push_back(status_event(shown));
    m_last_error = std::move(shown);
    if (code == "billing_error" || code == "oauth_org_not_allowed")
      effects.push_back(event(protocol::event::Refused{}));
    else if (code == "authentication_failed")
      effects.push_back(event(protocol::event::SignedOut{}));
  }

  if (!joined.empty()) {
    // A further line of the same message may repeat the text so far or bring a new part. After
    // "Hello", "Hello world" replaces it, while "Bye" makes "Hello\nBye"; a second "Bye" is
    // already the end and changes nothing.
    if (id == m_text_id && !m_text.empty()) {
      if (joined.starts_with(m_text))
        m_text = joined;
      else if (!m_text.ends_with(joined))
        m_text += "\n" + joined;
    } else {
      m_text_id = id;
      m_text = joined;
    }
    // Sent as a full text under the message id, which the streamed pieces also use.
    effects.push_back(event(protocol::event::Text{id, m_text, false}));
  }

  const json::Value& model_value = at(message, "model");
  std::string model = model_value.is_string() ? model_value.get<std::string>() : m_model;

  if (!content.is_array())
    return effects;
  for (const json::Value& block : content) {
    std::string type = string(block, "type");
    if (type == "thinking") {
      // The count runs on over the lines of one message and restarts with a new id. It gives ids
      // such as "m1:thinking:0", the form stream_event uses, so blank blocks are counted too.
      if (m_thinking_id != id) {
        m_thinking_id = id;
        m_thinking_count = 0;
      }
      std::string item_id = id + ":thinking:" + std::to_string(m_thinking_count);
      ++m_thinking_count;
      // Read before m_last_thinking is overwritten: true when the block before this one was
      // non-blank thinking of the same message.
      bool same = m_last_thinking && m_last_thinking->message_id == id;
      std::string thinking = string(block, "thinking");
      if (trim(thinking).empty())
        m_last_thinking.reset();
      else
        m_last_thinking = LastThinking{id, item_id, thinking, same};
      if (!thinking.empty())
        effects.push_back(event(protocol::event::Reasoning{item_id, thinking, false}));
    } else if (type == "tool_use") {
      // The explicit reset is needed because a moved-from optional still holds a value.
      std::optional<LastThinking> last = std::move(m_last_thinking);
      m_last_thinking.reset();
      // A tool call right after two or more thinking blocks shows the last one as text too, for
      // models that write updates this way. Thinking "A", thinking "B" and a tool call in m1 show
      // "B" under "m1:thinking:1"; a single block before the call stays reasoning.
      if (last && last->same && last->message_id == id && writes_updates_as_thinking(model))
        effects.push_back(event(protocol::event::Text{last->item_id, last->text, false}));
      append(effects, tool(string(block, "id"), string(block, "name"), at(block, "input")));
    } else {
      // Any other block breaks the run, so thinking from before it can't be taken for an update.
      m_last_thinking.reset();
    }
  }
  return effects;
}

// An index that is missing or not an unsigned number counts as 0.
static std::uint64_t block_index(const json::Value& event_value) {
  const json::Value& index = at(event_value, "index");
  return index.is_number_unsigned() ? index.get<std::uint64_t>() : 0;
}

// Follows one message from message_start through the start, deltas and stop of its blocks. Deltas
// name their block by index, so the two maps lead from the index to the thinking item or tool
// call.
Effects Claude::stream_event(const json::Value& line) {
  m_quiet_since.reset();
  const json::Value& stream = at(line, "event");
  std::uint64_t index = block_index(stream);
  std::string type = string(stream, "type");
  if (type == "message_start") {
    const json::Value& message = at(stream, "message");
    m_message_id = string(message, "id");
    // Block indexes start again with each message; old entries would attach new deltas to the
    // wrong block.
    m_stream_tools.clear();
    m_stream_thinking.clear();
    m_stream_thinking_count = 0;
    return claude_context(at(message, "usage"));
  }
  if (type == "content_block_start") {
    const json::Value& block = at(stream, "content_block");
    std::string block_type = string(block, "type");
    if (block_type == "thinking") {
      std::string item_id = m_message_id + ":thinking:" + std::to_string(m_stream_thinking_count);
      ++m_stream_thinking_count;
      m_stream_thinking[index] = item_id;
      return {event(protocol::event::Reasoning{std::move(item_id), string(block, "thinking"), true})};
    }
    if (block_type == "tool_use") {
      // The tool is reported at once with the input known so far, and again at content_block_stop
      // when the input is complete.
      m_stream_tools[index] = StreamTool{string(block, "id"), string(block, "name"), std::string()};
      return tool(string(block, "id"), string(block, "name"), at(block, "input"));
    }
    return {};
  }
  if (type == "content_block_delta") {
    const json::Value& delta = at(stream, "delta");
    std::string delta_type = string(delta, "type");
    if (delta_type == "text_delta")
      return {event(protocol::event::Text{m_message_id, string(delta, "text"), true})};
    if (delta_type == "thinking_delta") {
      auto found = m_stream_thinking.find(index);
      if (found == m_stream_thinking.end())
        return {};
      return {event(protocol::event::Reasoning{found->second, string(delta, "thinking"), true})};
    }
    if (delta_type == "input_json_delta") {
      // The input comes as fragments that needn't be valid JSON by themselves, such as {"a and
      // then ":1}, so they are collected here and parsed at the stop.
      if (auto found = m_stream_tools.find(index); found != m_stream_tools.end())
        protocol::append_activity_text(found->second.input, string(delta, "partial_json"));
    }
    return {};
  }
  if (type == "content_block_stop") {
    // Text and thinking blocks have no entry here, so their stop needs no work.
    auto found = m_stream_tools.find(index);
    if (found == m_stream_tools.end())
      return {};
    StreamTool streamed = std::move(found->second);
    m_stream_tools.erase(found);
    // An empty or cut-off input doesn't parse; the activity then stays as content_block_start
    // reported it.
    Result<json::Value> input = json::parse(streamed.input);
    if (!input)
      return {};
    return tool(streamed.id, streamed.name, *input);
  }
  return {};
}

}  // namespace engine::providers::claude
