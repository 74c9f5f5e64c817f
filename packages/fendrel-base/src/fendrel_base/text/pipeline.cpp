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

// The definitions found in `blocks`, at any depth, appended to `out` in
// source order.
void pipeline_collect_definitions(const std::vector<BlockNode>& blocks, std::vector<Span>& out) {
  std::vector<std::pair<const std::vector<BlockNode>*, std::size_t>> stack{{&blocks, 0}};
  while (!stack.empty()) {
    auto& [list, index] = stack.back();
    if (index == list->size()) {
      stack.pop_back();
      continue;
    }
    const BlockNode& block = (*list)[index++];
    if (const auto* definition = block.get_if<BlockNode::Definition>()) {
      if (definition->span)
        out.push_back(*definition->span);
    } else if (const std::vector<BlockNode>* children = block.children(); children && !children->empty()) {
      stack.emplace_back(children, 0);
    }
  }
}

// A markdown text read from `tail_start` of the document on, as the reader
// sees it: the source of every earlier definition (to the end of its last
// line) ahead of `tail`, then a blank line where the document has room for
// one. `prefix_length` receives how many bytes come before `tail`; they
// always fit in front of `tail_start`, so the read's base offset is
// `tail_start - prefix_length`.
std::string pipeline_with_definitions(std::string_view source, const std::vector<Span>& definitions,
                                      std::uint64_t tail_start, std::string_view tail, std::size_t& prefix_length) {
  std::string text;
  std::uint64_t covered = 0;
  for (const Span& span : definitions) {
    if (span.start >= tail_start || span.start < covered || span.end > tail_start)
      continue;
    std::uint64_t end = span.end;
    while (end < tail_start && source[end] != '\n' && source[end] != '\r')
      ++end;
    if (end < tail_start && source[end] == '\r')
      ++end;
    if (end < tail_start && source[end] == '\n')
      ++end;
    text.append(source.substr(span.start, end - span.start));
    if (text.empty() || (text.back() != '\n' && text.back() != '\r'))
      text.push_back('\n');
    covered = end;
  }
  if (text.size() > tail_start)
    text.clear();
  // A blank line keeps the tail's first line from reading as the title of
  // the definition above; where the definitions fill the document up to the
  // tail, the tail followed them there too.
  if (!text.empty() && text.size() < tail_start)
    text.push_back('\n');
  prefix_length = text.size();
  text.append(tail);
  return text;
}

// Reads a markdown tail that starts at `tail_start` of the document with
// the earlier definitions ahead of it; the blocks of those definitions are
// left out of the result.
base::Result<ParsedDocument> pipeline_read_tail(std::string_view source, const std::vector<Span>& definitions,
                                                std::uint64_t tail_start, std::string_view tail,
                                                NodeContext& context) {
  std::size_t prefix_length = 0;
  std::string text = pipeline_with_definitions(source, definitions, tail_start, tail, prefix_length);
  context.source_offset = tail_start - prefix_length;
  base::Result<ParsedDocument> read = read_source(text, false, context);
  if (!read || prefix_length == 0)
    return read;
  const std::vector<BlockNode>& blocks = *read->blocks;
  std::size_t ahead = 0;
  while (ahead < blocks.size()) {
    const std::optional<Span> span = blocks[ahead].span();
    if (!span || span->start >= tail_start)
      break;
    ++ahead;
  }
  if (ahead > 0)
    read->blocks = std::make_shared<const std::vector<BlockNode>>(
        blocks.begin() + static_cast<std::ptrdiff_t>(ahead), blocks.end());
  return read;
}

// Closes what the last block leaves open and reads that block again, so
// that a half-written reply reads as if finished. Anything unexpected
// leaves the blocks as they are.
void pipeline_mend_tail(ParserContent& content, const UpdateOptions& options) {
  if (content.blocks.empty())
    return;
  const BlockNode& last = content.blocks.back();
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
  const std::string_view source = content.text.view();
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
  base::Result<ParsedDocument> read = pipeline_read_tail(source, content.definitions, start, text, context);
  if (!read || read->blocks->size() != 1)
    return;
  content.blocks.back() = read->blocks->front();
}

// How much of the source an append reads again: from the last block's
// start to the end.
std::size_t pipeline_reread_length(const ParserContent& content) {
  const std::size_t size = content.text.size();
  const std::optional<Span> last = content.blocks.empty() ? std::nullopt : content.blocks.back().span();
  return last && last->start <= size ? size - last->start : 0;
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

base::Result<std::size_t> read_update(bool is_html, ParserContent& content, const UpdateOptions& options) {
  NodeContext context = pipeline_read_context(options, 0);
  std::size_t kept = 0;
  if (!options.append) {
    base::Result<ParsedDocument> read = read_source(options.text, is_html, context);
    if (!read)
      return std::unexpected(std::move(read).error());
    content.text.assign(options.text);
    content.blocks.assign(read->blocks->begin(), read->blocks->end());
    content.definitions.clear();
    pipeline_collect_definitions(content.blocks, content.definitions);
    content.context.link_definitions = std::move(context.link_definitions);
  } else {
    const std::string_view source = content.text.view();
    const std::optional<Span> last = content.blocks.empty() ? std::nullopt : content.blocks.back().span();
    const bool again = last && last->start <= source.size();
    // From the last block's start to the end of the source, so that blank
    // lines after the block stay and keep the new text a block of its own.
    const std::uint64_t tail_start = again ? last->start : source.size();
    std::string tail;
    tail.reserve(source.size() - tail_start + options.text.size());
    tail.append(source.substr(tail_start));
    tail += options.text;
    base::Result<ParsedDocument> read = base::failure(std::string());
    if (is_html) {
      context.source_offset = tail_start;
      read = read_source(tail, true, context);
    } else {
      read = pipeline_read_tail(source, content.definitions, tail_start, tail, context);
    }
    if (!read)
      return std::unexpected(std::move(read).error());

    content.text.append(options.text);
    if (again)
      content.blocks.pop_back();
    kept = content.blocks.size();
    content.blocks.insert(content.blocks.end(), read->blocks->begin(), read->blocks->end());
    std::erase_if(content.definitions, [&](const Span& span) { return span.start >= tail_start; });
    pipeline_collect_definitions(*read->blocks, content.definitions);
    for (auto& [identifier, link] : context.link_definitions)
      content.context.link_definitions.insert_or_assign(identifier, std::move(link));
  }

  if (!is_html && options.streaming && !content.blocks.empty()) {
    pipeline_mend_tail(content, options);
    // The mended block is the last; where the read added none, it is one
    // that stayed.
    kept = std::min(kept, content.blocks.size() - 1);
  }
  return kept;
}

base::Result<ParsedContent> parse_content(bool is_html, ParsedContent base, const UpdateOptions& options) {
  ParserContent content{SharedStringBuffer(base.document.source.view()),
                        std::vector<BlockNode>(base.document.blocks->begin(), base.document.blocks->end()),
                        base.context, std::move(base.definitions)};
  base::Result<std::size_t> kept = read_update(is_html, content, options);
  if (!kept)
    return std::unexpected(std::move(kept).error());
  base.document.source = content.text.text();
  base.document.blocks = std::make_shared<const std::vector<BlockNode>>(std::move(content.blocks));
  base.context = std::move(content.context);
  base.definitions = std::move(content.definitions);
  return base;
}

Task<void> run_parser(UpdateFuture future) {
  while (true) {
    std::optional<UpdateOptions> first = co_await future.options_rx.recv();
    if (!first)
      co_return;
    UpdateOptions batch = std::move(*first);
    // Past 64 updates, queued appends go on joining the batch until it holds
    // a share of the text that an append reads again, so that a last block
    // that keeps growing (one long code block or list) is not read again
    // for every 64 small pieces, which costs time quadratic in its length.
    const std::size_t reread = pipeline_reread_length(future.content);
    for (std::size_t taken = 1;; ++taken) {
      if (taken >= k_max_merged_updates && (!batch.append || batch.text.size() >= reread / k_reread_share))
        break;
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
      base::Result<std::size_t> kept = read_update(future.is_html, future.content, batch);
      if (kept) {
        // An append sends only the blocks after those that stayed; the
        // parser's own list is never shared, so the next append changes it
        // in place instead of copying the whole document.
        const std::size_t from = batch.append ? *kept : 0;
        const ParserContent& content = future.content;
        ParsedContent shown;
        shown.document.source = content.text.text();
        shown.document.blocks = std::make_shared<const std::vector<BlockNode>>(
            content.blocks.begin() + static_cast<std::ptrdiff_t>(from), content.blocks.end());
        shown.context = content.context;
        shown.definitions = content.definitions;
        if (batch.append)
          update.kept_blocks = from;
        update.result = std::move(shown);
      } else {
        update.result = std::unexpected(std::move(kept).error());
      }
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
