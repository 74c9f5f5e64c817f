// The update pipeline of a rich-text view: reading, merging, mending and the
// parser loop.
#include "fendrel_base/text/pipeline.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <source_location>
#include <utility>
#include <vector>

#include "base/panic.h"
#include "fendrel_base/text/format/html.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/mend.h"

namespace fendrel_base::text::state {

using namespace fendrel;

namespace {

std::mutex g_pipeline_hook_mutex;
std::function<void(std::string_view)> g_pipeline_reader_hook;

void pipeline_run_reader_hook(std::string_view text) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(g_pipeline_hook_mutex);
    hook = g_pipeline_reader_hook;
  }
  if (hook)
    hook(text);
}

// A node context for one read: no definitions, the default style, the
// update's extensions.
NodeContext pipeline_read_context(const UpdateOptions& options, std::uint64_t offset) {
  NodeContext context;
  context.extensions = options.extensions ? options.extensions : std::make_shared<const MarkdownExtensions>();
  context.source_offset = offset;
  return context;
}

// The list, copied first when someone else holds it too.
std::vector<BlockNode>& pipeline_blocks_mut(ParsedDocument& document,
                                            std::shared_ptr<std::vector<BlockNode>>& owned) {
  if (!owned) {
    owned = std::make_shared<std::vector<BlockNode>>(*document.blocks);
    document.blocks = owned;
  }
  return *owned;
}

// Closes what the last block leaves open and reads that block again, so
// that a half-written reply reads as if finished. Anything unexpected
// leaves the blocks as they are.
void pipeline_mend_tail(ParsedContent& content, const UpdateOptions& options) {
  const auto& blocks = *content.document.blocks;
  if (blocks.empty())
    return;
  const BlockNode& last = blocks.back();
  const std::optional<Span> outer = last.span();
  if (!outer)
    return;
  const BlockNode* node = &last;
  while (node->kind() == BlockNode::Kind::Blockquote || node->kind() == BlockNode::Kind::List ||
         node->kind() == BlockNode::Kind::ListItem) {
    const std::vector<BlockNode>* children = node->children();
    if (!children || children->empty())
      return;
    node = &children->back();
  }
  switch (node->kind()) {
    case BlockNode::Kind::CodeBlock:
    case BlockNode::Kind::Custom:
    case BlockNode::Kind::Table:
    case BlockNode::Kind::ThematicBreak:
    case BlockNode::Kind::Unsupported:
      return;
    default:
      break;
  }
  const std::optional<Span> inner = node->span();
  if (!inner)
    return;
  const std::string_view source = content.document.source.view();
  const std::uint64_t start = outer->start;
  const std::uint64_t leaf = inner->start;
  if (leaf < start || leaf > source.size())
    return;
  std::optional<std::string> mended = mend::close_hanging(source.substr(leaf));
  if (!mended)
    return;
  std::string text(source.substr(start, leaf - start));
  text += *mended;
  NodeContext context = pipeline_read_context(options, start);
  base::Result<ParsedDocument> read = read_source(text, false, context);
  if (!read || read->blocks->size() != 1)
    return;
  auto replaced = std::make_shared<std::vector<BlockNode>>(*content.document.blocks);
  replaced->back() = read->blocks->front();
  content.document.blocks = std::move(replaced);
}

}  // namespace

base::Result<ParsedDocument> read_source(std::string_view text, bool is_html, NodeContext& context) {
  pipeline_run_reader_hook(text);
  if (is_html)
    return format::html::parse(text);
  return format::markdown::parse(text, context);
}

void merge_update(UpdateOptions& batch, UpdateOptions next) {
  if (!next.append) {
    batch = std::move(next);
    return;
  }
  batch.text += next.text;
  batch.generation = next.generation;
  batch.streaming = next.streaming;
  if (batch.kind != UpdateKind::AsyncReplace)
    batch.kind = UpdateKind::Append;
}

base::Result<ParsedContent> parse_content(bool is_html, ParsedContent base, const UpdateOptions& options) {
  std::string appended_read;
  std::string_view text = options.text;
  std::uint64_t offset = 0;
  std::shared_ptr<std::vector<BlockNode>> owned;
  if (options.append) {
    const std::string_view source = base.document.source.view();
    const auto& blocks = *base.document.blocks;
    const std::optional<Span> last = blocks.empty() ? std::nullopt : blocks.back().span();
    if (last && last->start <= source.size()) {
      // From the last block's start to the end of the source, so that blank
      // lines after the block stay and keep the new text a block of its own.
      appended_read.reserve(source.size() - last->start + options.text.size());
      appended_read.append(source.substr(last->start));
      appended_read += options.text;
      text = appended_read;
      offset = last->start;
      pipeline_blocks_mut(base.document, owned).pop_back();
    } else {
      offset = source.size();
    }
  }

  NodeContext context = pipeline_read_context(options, offset);
  base::Result<ParsedDocument> read = read_source(text, is_html, context);
  if (!read)
    return std::unexpected(std::move(read).error());

  if (!options.append) {
    base.document = std::move(*read);
  } else {
    std::string source = base.document.source.str();
    source += options.text;
    base.document.source = SharedString(source);
    std::vector<BlockNode>& blocks = pipeline_blocks_mut(base.document, owned);
    blocks.insert(blocks.end(), read->blocks->begin(), read->blocks->end());
  }

  if (!is_html && options.streaming)
    pipeline_mend_tail(base, options);
  return base;
}

Task<void> run_parser(UpdateFuture future) {
  while (true) {
    std::optional<UpdateOptions> first = co_await future.options_rx.recv();
    if (!first)
      co_return;
    UpdateOptions batch = std::move(*first);
    for (std::size_t taken = 1; taken < k_max_merged_updates; ++taken) {
      std::optional<UpdateOptions> next = future.options_rx.try_recv();
      if (!next)
        break;
      merge_update(batch, std::move(*next));
    }

    ParsedUpdate update;
    update.generation = batch.generation;
    update.replaced = !batch.append;
    update.appended = batch.kind == UpdateKind::Append;
    update.already_applied = batch.kind == UpdateKind::SyncReplace;
    try {
      update.result = parse_content(future.is_html, future.content, batch);
    } catch (const base::Panic&) {
      // The panic hook has recorded it already.
      update.parser_failed = true;
    } catch (const std::exception& error) {
      base::report_panic(error.what(), std::source_location::current());
      update.parser_failed = true;
    }
    if (update.parser_failed) {
      update.result = base::failure(std::string(k_unreadable_text));
      static_cast<void>(future.result_tx.send(std::move(update)));
      co_return;
    }
    if (update.result)
      future.content = *update.result;
    static_cast<void>(future.result_tx.send(std::move(update)));
  }
}

namespace testing {
void set_reader_hook(std::function<void(std::string_view text)> hook) {
  std::lock_guard lock(g_pipeline_hook_mutex);
  g_pipeline_reader_hook = std::move(hook);
}
}  // namespace testing

}  // namespace fendrel_base::text::state
