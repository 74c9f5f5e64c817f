// The update pipeline of a rich-text view: the messages between a view and
// its background parser, the routine that turns an update into parsed
// content, and the parser task itself.
//
// A view sends every update to its own parser, which keeps a copy of the
// content so that an append re-reads only the last block plus the new text,
// merges updates that queued while it was busy and, while a reply streams,
// mends the unfinished tail before the result goes back. Small full
// replacements are read on the interface thread with the same routine and
// only mirrored to the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/task.h"
#include "fendrel_base/text/document.h"

namespace fendrel_base::text::state {

// The document a view shows, with the node context it carries. The
// document's source is always the whole source that the blocks describe.
// The default is an empty source, no blocks and the default context. Plain
// value; copies share the block list, which is changed only after copying.
struct ParsedContent {
  ParsedDocument document;
  NodeContext context;
  // The spans of the document's link reference definitions, at any depth,
  // in source order: they go ahead of a tail that is read again, so that a
  // reference in the tail still finds its target.
  std::vector<Span> definitions;
};

// What the parser keeps between updates: the content, with its block list
// held by value and never shared, so that an append changes it in place.
// Move-only value.
struct ParserContent {
  // The whole source, grown in place by appends; a result's source is a
  // share of it, so a read copies nothing of the text before the tail.
  fendrel::SharedStringBuffer text;
  std::vector<BlockNode> blocks;
  NodeContext context;
  std::vector<Span> definitions;
};

enum class UpdateKind : std::uint8_t {
  // Already read and shown by the interface thread; the parser only keeps
  // its copy in step.
  SyncReplace = 0,
  // A full replacement read here and shown when it comes back.
  AsyncReplace = 1,
  Append = 2,
};

// One update, view to parser. Plain value.
struct UpdateOptions {
  // The whole new source for a replacement, only the new bytes for an
  // append (may be empty).
  std::string text;
  std::shared_ptr<const MarkdownExtensions> extensions = std::make_shared<const MarkdownExtensions>();
  // The view's generation once raised for this update.
  std::uint64_t generation = 0;
  // `text` extends the current source.
  bool append = false;
  bool streaming = false;
  UpdateKind kind = UpdateKind::AsyncReplace;
};

// One result, parser to view. Plain value.
struct ParsedUpdate {
  // Of the last update merged into this result.
  std::uint64_t generation = 0;
  // The parser's new content, or the reader's message. For an append, its
  // blocks are only those after the first `kept_blocks`.
  base::Result<ParsedContent> result = ParsedContent{};
  // An append's result: the first this many blocks of the content it
  // extends stay as they are.
  std::optional<std::size_t> kept_blocks;
  // The merged update was not an append.
  bool replaced = false;
  // The merged update has kind `Append`.
  bool appended = false;
  // The merged update has kind `SyncReplace`.
  bool already_applied = false;
  // The reader failed inside (a panic, not an error it reported): `result`
  // holds `k_unreadable_text` and this parser has ended.
  bool parser_failed = false;
};

// The message a view shows when the reader failed inside.
inline constexpr std::string_view k_unreadable_text = "The text could not be read.";

// How many updates one parse takes at most, unless more appends are queued
// and together stay under `1 / k_reread_share` of the text that the append
// reads again.
inline constexpr std::size_t k_max_merged_updates = 64;
inline constexpr std::size_t k_reread_share = 16;

// The one way into the readers: HTML through the HTML reader, markdown
// through the markdown reader with `context` (spans offset by its
// `source_offset`, definitions entered into it).
base::Result<ParsedDocument> read_source(std::string_view text, bool is_html, NodeContext& context);

// Folds `next`, queued after `batch`, into it: a replacement takes the
// batch's place; an append adds its text, generation and streaming flag,
// and makes the batch an append unless it is an `AsyncReplace`. The batch
// keeps its own `append` flag and extensions.
void merge_update(UpdateOptions& batch, UpdateOptions next);

// Reads `options` against `base`: a replacement reads its text alone; an
// append reads the last block again, from its start to the end of the
// source, followed by the new text, and puts the new blocks in its place.
// A markdown tail read again has the document's earlier link reference
// definitions read ahead of it. While streaming, a markdown tail that is
// left open is mended before it is read (the source keeps the text as
// given). Returns the new content, or the reader's message. Of the content's
// node context only `link_definitions` changes: it holds the definitions
// read, the last of an identifier winning.
base::Result<ParsedContent> parse_content(bool is_html, ParsedContent base, const UpdateOptions& options);

// `parse_content` on the parser's own content, in place: returns how many
// leading blocks stayed as they were (0 for a replacement), or the reader's
// message with `content` unchanged.
base::Result<std::size_t> read_update(bool is_html, ParserContent& content, const UpdateOptions& options);

// The parser task's state: its own copy of the content and its two channel
// ends.
struct UpdateFuture {
  ParserContent content;
  fendrel::Receiver<UpdateOptions> options_rx;
  fendrel::Sender<ParsedUpdate> result_tx;
  bool is_html = false;
};

// The parser loop: waits for updates, merges what is queued, parses and
// sends the result; ends when the options channel closes. A panic inside
// the reader is reported through the panic hook, sent back as a result with
// `parser_failed` set, and ends the loop, so the view can start a new one.
//
// Threading: runs on the background executor; shares only the channels and
// the immutable pieces of the content.
fendrel::Task<void> run_parser(UpdateFuture future);

namespace testing {
// Called with the text before every read; a test makes the reader fail by
// panicking in it. Null (the default) calls nothing.
//
// Threading: thread-safe.
void set_reader_hook(std::function<void(std::string_view text)> hook);
}  // namespace testing

}  // namespace fendrel_base::text::state
