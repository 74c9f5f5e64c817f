// The Language Server Protocol records that the code editor exchanges with
// its language sources, as plain values with the protocol's fields. Free
// `data` fields and other parts the editor passes along unread are kept as
// JSON trees. Positions are the protocol's (line, character); they become
// byte offsets of the editor's rope on arrival (`byte_range_in`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/forward.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {

// ---------------------------------------------------------------------------
// Shared shapes

struct LspRange {
  Position start;
  Position end;

  friend bool operator==(const LspRange&, const LspRange&) = default;
};

// Whether `a` comes before `b`: line first, then character.
constexpr bool position_before(const Position& a, const Position& b) {
  return a.line != b.line ? a.line < b.line : a.character < b.character;
}

// The byte range of `range` in `text`: each end clamped to the text and to
// a character boundary; an inverted range gives the empty range at its
// start.
fendrel::ByteRange byte_range_in(const Rope& text, const LspRange& range);

struct TextEdit {
  LspRange range;
  std::string new_text;

  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// A completion edit with two ranges: the text up to the cursor (`insert`)
// and the whole word around it (`replace`).
struct InsertReplaceEdit {
  std::string new_text;
  LspRange insert;
  LspRange replace;

  friend bool operator==(const InsertReplaceEdit&, const InsertReplaceEdit&) = default;
};

struct Command {
  std::string title;
  std::string command;
  std::optional<base::json::Value> arguments;

  friend bool operator==(const Command&, const Command&) = default;
};

// ---------------------------------------------------------------------------
// Completion

enum class InsertTextFormat : std::uint8_t { PlainText = 1, Snippet = 2 };

struct CompletionItemLabelDetails {
  std::optional<std::string> detail;
  std::optional<std::string> description;

  friend bool operator==(const CompletionItemLabelDetails&, const CompletionItemLabelDetails&) = default;
};

struct MarkupContent {
  // "plaintext" or "markdown".
  std::string kind;
  std::string value;

  friend bool operator==(const MarkupContent&, const MarkupContent&) = default;
};

struct CompletionItem {
  std::string label;
  std::optional<CompletionItemLabelDetails> label_details;
  std::optional<std::uint32_t> kind;
  std::vector<std::uint32_t> tags;
  std::optional<std::string> detail;
  std::optional<std::variant<std::string, MarkupContent>> documentation;
  std::optional<bool> deprecated;
  std::optional<bool> preselect;
  std::optional<std::string> sort_text;
  std::optional<std::string> filter_text;
  std::optional<std::string> insert_text;
  std::optional<InsertTextFormat> insert_text_format;
  std::optional<std::uint32_t> insert_text_mode;
  std::optional<std::variant<TextEdit, InsertReplaceEdit>> text_edit;
  std::optional<std::string> text_edit_text;
  std::vector<TextEdit> additional_text_edits;
  std::vector<std::string> commit_characters;
  std::optional<Command> command;
  std::optional<base::json::Value> data;

  friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

struct CompletionList {
  bool is_incomplete = false;
  std::vector<CompletionItem> items;

  friend bool operator==(const CompletionList&, const CompletionList&) = default;
};

// An answer to a completion request: a bare array or a list.
using CompletionResponse = std::variant<std::vector<CompletionItem>, CompletionList>;

// The items of either form, in the answer's order.
std::vector<CompletionItem> completion_items(CompletionResponse response);

enum class CompletionTriggerKind : std::uint8_t { Invoked = 1, TriggerCharacter = 2, TriggerForIncompleteCompletions = 3 };

struct CompletionContext {
  CompletionTriggerKind trigger_kind = CompletionTriggerKind::Invoked;
  std::optional<std::string> trigger_character;

  friend bool operator==(const CompletionContext&, const CompletionContext&) = default;
};

// ---------------------------------------------------------------------------
// Inline completion

struct InlineCompletionItem {
  // A plain string, or snippet text when `insert_text_format` says so.
  std::string insert_text;
  std::optional<std::string> filter_text;
  std::optional<LspRange> range;
  std::optional<Command> command;
  std::optional<InsertTextFormat> insert_text_format;

  friend bool operator==(const InlineCompletionItem&, const InlineCompletionItem&) = default;
};

struct InlineCompletionList {
  std::vector<InlineCompletionItem> items;

  friend bool operator==(const InlineCompletionList&, const InlineCompletionList&) = default;
};

using InlineCompletionResponse = std::variant<std::vector<InlineCompletionItem>, InlineCompletionList>;

// The items of either form, in the answer's order.
std::vector<InlineCompletionItem> inline_completion_items(InlineCompletionResponse response);

enum class InlineCompletionTriggerKind : std::uint8_t { Invoked = 1, Automatic = 2 };

struct SelectedCompletionInfo {
  LspRange range;
  std::string text;

  friend bool operator==(const SelectedCompletionInfo&, const SelectedCompletionInfo&) = default;
};

struct InlineCompletionContext {
  InlineCompletionTriggerKind trigger_kind = InlineCompletionTriggerKind::Automatic;
  std::optional<SelectedCompletionInfo> selected_completion_info;

  friend bool operator==(const InlineCompletionContext&, const InlineCompletionContext&) = default;
};

// ---------------------------------------------------------------------------
// Code actions

struct LspDiagnostic {
  LspRange range;
  std::optional<std::uint32_t> severity;
  std::optional<std::variant<std::int64_t, std::string>> code;
  std::optional<std::string> source;
  std::string message;
  std::optional<base::json::Value> data;

  friend bool operator==(const LspDiagnostic&, const LspDiagnostic&) = default;
};

// The changes of a workspace edit by document address; the other forms of
// the protocol (document changes, annotations) are kept as sent.
struct WorkspaceEdit {
  std::map<std::string, std::vector<TextEdit>> changes;
  std::optional<base::json::Value> document_changes;
  std::optional<base::json::Value> change_annotations;

  friend bool operator==(const WorkspaceEdit&, const WorkspaceEdit&) = default;
};

struct CodeActionDisabled {
  std::string reason;

  friend bool operator==(const CodeActionDisabled&, const CodeActionDisabled&) = default;
};

struct CodeAction {
  std::string title;
  std::optional<std::string> kind;
  std::vector<LspDiagnostic> diagnostics;
  std::optional<bool> is_preferred;
  std::optional<CodeActionDisabled> disabled;
  std::optional<WorkspaceEdit> edit;
  std::optional<Command> command;
  std::optional<base::json::Value> data;

  friend bool operator==(const CodeAction&, const CodeAction&) = default;
};

// ---------------------------------------------------------------------------
// Hover

// A code block of `language` when it has one, else markdown text.
struct MarkedString {
  std::optional<std::string> language;
  std::string value;

  friend bool operator==(const MarkedString&, const MarkedString&) = default;
};

using HoverContents = std::variant<MarkedString, std::vector<MarkedString>, MarkupContent>;

struct Hover {
  HoverContents contents;
  std::optional<LspRange> range;

  friend bool operator==(const Hover&, const Hover&) = default;
};

// ---------------------------------------------------------------------------
// Definitions

struct LocationLink {
  std::optional<LspRange> origin_selection_range;
  std::string target_uri;
  LspRange target_range;
  LspRange target_selection_range;

  friend bool operator==(const LocationLink&, const LocationLink&) = default;
};

struct ShowDocumentParams {
  std::string uri;
  std::optional<bool> external;
  std::optional<bool> take_focus;
  std::optional<LspRange> selection;

  friend bool operator==(const ShowDocumentParams&, const ShowDocumentParams&) = default;
};

// ---------------------------------------------------------------------------
// Colours and semantic tokens

// Components nominally in 0..1; not clamped.
struct LspColor {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 0;

  friend bool operator==(const LspColor&, const LspColor&) = default;
};

struct ColorInformation {
  LspRange range;
  LspColor color;

  friend bool operator==(const ColorInformation&, const ColorInformation&) = default;
};

struct SemanticTokensLegend {
  std::vector<std::string> token_types;
  std::vector<std::string> token_modifiers;

  friend bool operator==(const SemanticTokensLegend&, const SemanticTokensLegend&) = default;
};

// `data` holds groups of five numbers: line delta, start delta, length,
// type index and modifier bits.
struct SemanticTokens {
  std::optional<std::string> result_id;
  std::vector<std::uint32_t> data;

  friend bool operator==(const SemanticTokens&, const SemanticTokens&) = default;
};

}  // namespace fendrel_base::input
