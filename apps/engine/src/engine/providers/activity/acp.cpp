// ACP tool calls: the kind and title from the call's own kind and the agents'
// vendor markers, the diffs and texts of its content, and the output from
// the raw output or, failing that, from the content.
#include "engine/providers/activity/acp.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "engine/protocol/merge.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::activity {

using protocol::ActivityKind;
using protocol::ActivityState;

namespace {

// The two texts that a tool call's "content" array carries.
struct Content {
  // Filled from the "diff" elements; file activities show it in place of the raw input.
  std::string diffs;
  std::string texts;
};

}  // namespace

// A diff of a new file arrives as a unified-diff header pair; the header
// lines are not part of the text.
static std::string diff_piece(const json::Value& element) {
  std::string old_text = providers::string(element, "oldText");
  std::string new_text = providers::string(element, "newText");
  // These are the header lines "--- /dev/null" and "+++ b/..." without their first character. An
  // old text "-- /dev/null" with the new text "++ b/a.txt\nhello" becomes an empty old text and
  // "hello". A header with no line break after it leaves the new text empty.
  if (old_text == "-- /dev/null") {
    old_text.clear();
    if (new_text.starts_with("++ b/")) {
      std::size_t line_end = new_text.find('\n');
      new_text = line_end == std::string::npos ? std::string() : new_text.substr(line_end + 1);
    }
  }
  std::string piece = providers::string(element, "path");
  piece += "\n\n";
  piece += mark_lines("-", old_text);
  piece += '\n';
  piece += mark_lines("+", new_text);
  // The closing line breaks keep this piece apart from the next diff in the same string.
  piece += "\n\n";
  return piece;
}

// Diffs and texts are collected separately, each in array order. A text sits one level down, in
// the element's own "content"; elements without one are skipped, and anything but an array gives
// two empty strings.
static Content read_content(const json::Value& content) {
  Content read;
  if (!content.is_array())
    return read;
  for (const json::Value& element : content) {
    if (providers::string(element, "type") == "diff") {
      protocol::append_activity_text(read.diffs, diff_piece(element));
      continue;
    }
    std::optional<std::string_view> text = text_field(at(element, "content"), "text");
    if (!text)
      continue;
    if (!read.texts.empty())
      protocol::append_activity_text(read.texts, "\n");
    protocol::append_activity_text(read.texts, *text);
  }
  return read;
}

// Agents name the command line of a shell tool differently.
static std::optional<std::string_view> command_of(const json::Value& raw_input) {
  static constexpr std::array<std::string_view, 4> names = {"command", "CommandLine", "command_line",
                                                            "commandLine"};
  // The first name that holds a string wins, so "command" goes before the other spellings.
  for (std::string_view name : names) {
    if (std::optional<std::string_view> command = text_field(raw_input, name))
      return command;
  }
  return std::nullopt;
}

// The call's own kind, else the vendor's kind in the protocol's words.
static std::string kind_name(const json::Value& tool_call, const json::Value& vendor_tool) {
  // The call's own kind wins even when `acp` has no branch for it. A vendor's "write" becomes
  // "edit", and an unknown vendor kind gives an empty string.
  if (std::optional<std::string_view> kind = text_field(tool_call, "kind"))
    return std::string(*kind);
  std::string vendor_kind = providers::string(vendor_tool, "kind");
  if (vendor_kind == "edit" || vendor_kind == "write")
    return "edit";
  if (vendor_kind == "execute")
    return "execute";
  return {};
}

// Ordinary decimal forms ("0.5", "12", "-3", "+1e3"); not infinities or NaN.
static bool is_decimal_number(std::string_view text) {
  // `std::from_chars` does not accept a leading plus, so it is removed here. The second test keeps
  // "+-3" from passing as "-3".
  if (text.starts_with('+') && !text.substr(1).starts_with('-'))
    text.remove_prefix(1);
  if (text.empty())
    return false;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must reach the end, so "12abc" fails. The finite check is needed because
  // `std::from_chars` also reads "inf" and "nan".
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A terminal tool reports the shell's transcript, with the exit code and the
// wall time repeated as trailing lines; those lines are dropped when the same
// facts arrive as numbers.
static std::optional<std::string> transcript_output(const json::Value& raw_output) {
  std::string text;
  // A flag rather than a test for empty text, so that an empty first piece still gets its line
  // break.
  bool first = true;
  const json::Value& content = at(raw_output, "content");
  if (!content.is_array())
    return std::nullopt;
  for (const json::Value& element : content) {
    std::optional<std::string_view> piece = text_field(element, "text");
    if (!piece)
      continue;
    if (!first)
      text += '\n';
    first = false;
    text += *piece;
  }
  const json::Value& details = at(raw_output, "details");
  // The ending is built from the reported number: with an "exitCode" of 2 only "Command exited
  // with code 2" is cut, and a line with another code stays. This goes before the wall time, which
  // can be recognised only once it is the last line.
  if (std::optional<std::int64_t> exit_code = signed_integer(at(details, "exitCode"))) {
    std::string ending = "\n\nCommand exited with code " + std::to_string(*exit_code);
    if (text.ends_with(ending))
      text.resize(text.size() - ending.size());
  }
  // The last marker counts, and a plain number and the unit must fill the rest of the text. "Wall
  // time: 0.5 seconds" is cut, while "Wall time: about 3 seconds" or a line with more output after
  // it stays. The number is not compared with "wallTimeMs".
  if (at(details, "wallTimeMs").is_number()) {
    static constexpr std::string_view marker = "\n\nWall time: ";
    static constexpr std::string_view unit = " seconds";
    std::size_t split = text.rfind(marker);
    if (split != std::string::npos) {
      std::string_view after = std::string_view(text).substr(split + marker.size());
      if (after.ends_with(unit) && is_decimal_number(after.substr(0, after.size() - unit.size())))
        text.resize(split);
    }
  }
  if (text.empty())
    return std::nullopt;
  return protocol::bounded_activity_text(text);
}

// A combined stream, in either spelling, replaces the separate ones even when it is empty.
// Otherwise the output is stdout, then stderr: "a" and "b" give "a\nb". Empty streams add no line
// break, and no text at all gives nothing.
static std::optional<std::string> stream_output(const json::Value& raw_output) {
  std::optional<std::string_view> combined = text_field(raw_output, "combinedOutput");
  if (!combined)
    combined = text_field(raw_output, "combined_output");
  std::string text;
  auto add = [&](std::optional<std::string_view> piece) {
    if (!piece || piece->empty())
      return;
    if (!text.empty())
      text += '\n';
    text += *piece;
  };
  if (combined) {
    add(combined);
  } else {
    add(text_field(raw_output, "stdout"));
    add(text_field(raw_output, "stderr"));
  }
  if (text.empty())
    return std::nullopt;
  return protocol::bounded_activity_text(text);
}

// The first text must look like a shell prompt line, and the raw output must have the "content"
// array that `transcript_output` reads. The test for an empty array must precede `front()`, which
// is undefined on one.
static bool is_transcript(const json::Value& content, const json::Value& raw_output) {
  if (!content.is_array() || content.empty())
    return false;
  std::optional<std::string_view> first = text_field(at(content.front(), "content"), "text");
  return first && first->starts_with("$ ") && at(raw_output, "content").is_array();
}

// The first matching branch decides the kind and title, so their order matters: a task whose kind
// is "execute" is still a subagent, and an MCP call whose kind is "edit" is shown as a file
// change. Output, exit code and state are then filled in, the state last because it depends on the
// exit code.
protocol::Activity acp(const json::Value& tool_call, std::string_view tool_meta) {
  const json::Value& raw_input = at(tool_call, "rawInput");
  const json::Value& raw_output = at(tool_call, "rawOutput");
  const json::Value& meta = at(tool_call, "_meta");
  const json::Value& vendor_tool = at(meta, tool_meta);

  std::string id = providers::string(tool_call, "toolCallId");
  std::string title = providers::string(tool_call, "title");
  Content content = read_content(at(tool_call, "content"));
  std::optional<std::string_view> command = command_of(raw_input);
  std::string tool_name = providers::string(raw_input, "_toolName");
  // Any one of the three marks is enough: the tool name in the input, the vendor's tool name, or
  // the id's prefix.
  bool question = tool_name == "askQuestion" || providers::string(vendor_tool, "name") == "ask_user_question" ||
                  id.starts_with("interaction_");
  std::string kind = kind_name(tool_call, vendor_tool);

  protocol::Activity record;
  if (tool_name == "task" || providers::string(vendor_tool, "kind") == "task") {
    std::string description = providers::string(raw_input, "description");
    record = item(id, ActivityKind::Subagent, description.empty() ? title : description, display(raw_input));
  } else if (question) {
    // The question reaches the user as a request; the activity only marks it.
    record = item(id, ActivityKind::Tool, "User question", "");
  } else if (kind == "edit" || kind == "move" || kind == "delete") {
    record = item(id, ActivityKind::File, title, content.diffs.empty() ? display(raw_input) : content.diffs);
  } else if (kind == "execute") {
    // Without a command in the input the title stands in for it, and `command_kind` chooses the
    // activity kind from that text.
    std::string command_text = command ? std::string(*command) : title;
    record = item(id, command_kind(command_text), command_text, command_text);
  } else if (std::optional<std::string_view> provider = text_field(raw_input, "providerIdentifier")) {
    record = item(id, ActivityKind::Mcp, dotted(*provider, providers::string(raw_input, "toolName")),
                  display(at(raw_input, "args")));
  } else if (is_true(at(meta, "is_mcp_tool_call"))) {
    const json::Value& mcp = at(meta, "mcp");
    record = item(id, ActivityKind::Mcp, dotted(providers::string(mcp, "server"), providers::string(mcp, "tool")),
                  display(raw_input));
  } else {
    record = item(id, ActivityKind::Tool, title, display(raw_input));
  }

  bool transcript = is_transcript(at(tool_call, "content"), raw_output);
  // Sources are tried from the most specific to the least: transcript, streams, content texts,
  // then the whole raw output. A transcript that turns out empty does not fall back to the others.
  // The raw output is not shown for a call with a command, and a question gets no output.
  if (!question) {
    if (transcript)
      record.output = transcript_output(raw_output);
    else if (std::optional<std::string> streams = stream_output(raw_output))
      record.output = std::move(streams);
    else if (!content.texts.empty())
      record.output = std::move(content.texts);
    else if (!raw_output.is_null() && !command)
      record.output = display(raw_output);
  }

  // Both top-level spellings are tried first; the code in "details" is used only for a transcript.
  record.exit_code = signed_integer(at(raw_output, "exitCode"));
  if (!record.exit_code)
    record.exit_code = signed_integer(at(raw_output, "exit_code"));
  if (!record.exit_code && transcript)
    record.exit_code = signed_integer(at(at(raw_output, "details"), "exitCode"));

  std::string status = providers::string(tool_call, "status");
  if (status == "completed") {
    // A non-zero exit code overrides the reported success: "completed" with code 1 is Failed. It
    // is also tested before the background flag, which keeps a completed call Running.
    if (record.exit_code && *record.exit_code != 0)
      record.state = ActivityState::Failed;
    else if (is_true(at(raw_output, "isBackground")))
      record.state = ActivityState::Running;
    else
      record.state = ActivityState::Completed;
  } else if (status == "failed") {
    record.state = ActivityState::Failed;
  } else {
    // Any other status, including a missing one, counts as running.
    record.state = ActivityState::Running;
  }
  return record;
}

}  // namespace engine::providers::activity
