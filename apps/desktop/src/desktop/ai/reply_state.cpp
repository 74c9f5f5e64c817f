// The rich-text state of each reply: made on the first draw, kept in the
// panel's cache, grown by appends while the reply streams, and given the
// project's file links once it has ended.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/mermaid/fence.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/timeline/timeline.h"

namespace desktop::ai {

namespace {

using fendrel_base::text::state::TextViewState;

// How far before the old end a "mermaid" that the new bytes complete may
// start.
constexpr std::size_t k_word_reach = 6;

// Gives `entry`'s view what the conversion of its text settled, and the
// text's closing once it no longer streams: an append whenever that extends
// what the view holds, the whole text otherwise.
void show_reply_text(ParsedReply& entry, bool streaming, bool whole, fendrel::App& app) {
  const std::string& settled = entry.breaks.output();
  std::string closing = streaming ? std::string() : entry.breaks.closing();
  entry.view.update(app, [&](TextViewState& view, fendrel::Context<TextViewState>& cx) {
    const bool holds = !whole && !entry.linked && view.text().size() == entry.given + entry.closing.size() &&
                       settled.size() >= entry.given;
    std::string added;
    bool extends = false;
    if (holds) {
      added.assign(settled, entry.given);
      added += closing;
      extends = std::string_view(added).starts_with(entry.closing);
    }
    if (extends) {
      view.append_text(std::string_view(added).substr(entry.closing.size()), cx);
    } else {
      std::string text = settled;
      text += closing;
      view.set_text(text, cx);
    }
  });
  entry.given = settled.size();
  entry.closing = std::move(closing);
  entry.linked = false;
}

void set_reply_streaming(ParsedReply& entry, bool streaming, fendrel::App& app) {
  entry.view.update(app, [&](TextViewState& view, fendrel::Context<TextViewState>& cx) {
    view.set_streaming(streaming, cx);
  });
}

fendrel::Task<void> reply_link_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::filesystem::path folder,
                             std::uint64_t thread, std::uint64_t position, fendrel::SharedString text) {
  fendrel::Task<std::optional<std::string>> scan = async.background_executor().spawn(
      [text, folder = std::move(folder)]() -> fendrel::Task<std::optional<std::string>> {
        co_return file_links::link_file_spans(text.view(), folder);
      });
  std::optional<std::string> linked = co_await std::move(scan);
  if (!linked)
    co_return;
  // A panel closed meanwhile drops the result without a word.
  static_cast<void>(async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) {
    ai.apply_links(thread, position, text, std::move(*linked), cx);
  }));
}

}  // namespace

void ParsedReplies::forget_thread(std::uint64_t thread) {
  std::erase_if(replies, [&](const auto& entry) { return entry.first.first == thread; });
}

void ParsedReplies::halve() {
  if (replies.empty())
    return;
  std::vector<std::uint64_t> stamps;
  stamps.reserve(replies.size());
  for (const auto& [key, reply] : replies)
    stamps.push_back(reply.last_used);
  std::sort(stamps.begin(), stamps.end());
  const std::uint64_t cut = stamps[stamps.size() / 2];
  std::erase_if(replies, [&](const auto& entry) { return entry.second.last_used <= cut; });
}

std::pair<fendrel::Entity<TextViewState>, bool> Ai::markdown_state(std::uint64_t thread, std::uint64_t position,
                                                                     const fendrel::SharedString& text,
                                                                     bool streaming, bool link, Cx& cx) {
  ParsedReplies::Borrow cache(*parsed);
  const std::uint64_t now = ++cache->tick;
  const std::pair key{thread, position};
  auto found = cache->replies.find(key);
  bool start_links = false;
  if (found == cache->replies.end()) {
    if (cache->replies.size() >= ParsedReplies::k_limit)
      cache->halve();
    ParsedReply made{TextViewState::create(cx.app(), false, "")};
    made.text = text;
    made.breaks.extend(text.view());
    made.has_diagram = mermaid::has_fence(text.view());
    made.last_used = now;
    made.links_checked = link && !streaming;
    start_links = made.links_checked;
    set_reply_streaming(made, streaming, cx.app());
    show_reply_text(made, streaming, true, cx.app());
    found = cache->replies.emplace(key, std::move(made)).first;
  } else {
    ParsedReply& entry = found->second;
    entry.last_used = now;
    const std::string_view old_text = entry.text.view();
    const bool changed = !(text.view().size() == old_text.size() &&
                           (text.view().data() == old_text.data() || text.view() == old_text));
    // A text whose view is already up to date and whose streaming flag
    // has not changed costs nothing more.
    const bool closing_due = !streaming && entry.view.read(cx.app()).streaming();
    bool whole = false;
    if (changed) {
      if (text.view().size() > old_text.size() && text.view().starts_with(old_text)) {
        const std::size_t from = old_text.size() > k_word_reach ? old_text.size() - k_word_reach : 0;
        entry.breaks.extend(text.view().substr(old_text.size()));
        entry.has_diagram = entry.has_diagram || mermaid::has_fence_from(text.view(), from);
      } else {
        entry.breaks = messages::BreakConverter();
        entry.breaks.extend(text.view());
        entry.has_diagram = mermaid::has_fence(text.view());
        whole = true;
      }
      entry.text = text;
      entry.links_checked = false;
    }
    // The streaming flag goes on before new text and off after it, so that
    // the end of a stream reads the whole text once, not twice.
    if (streaming)
      set_reply_streaming(entry, true, cx.app());
    if (changed || closing_due)
      show_reply_text(entry, streaming, whole, cx.app());
    if (!streaming)
      set_reply_streaming(entry, false, cx.app());
    if (link && !streaming && !entry.links_checked) {
      entry.links_checked = true;
      start_links = true;
    }
  }
  std::pair result{found->second.view, found->second.has_diagram};
  if (start_links) {
    const std::optional<std::size_t> index = thread_index(thread);
    std::filesystem::path folder =
        index && threads[*index].worktree ? threads[*index].worktree->cwd : project;
    link_files(std::move(folder), thread, position, text, cx);
  }
  return result;
}

void Ai::feed_streaming_reply(const Thread& thread, std::uint64_t position, Cx& cx) {
  if (position < thread.history_start || position - thread.history_start >= thread.messages->size())
    return;
  {
    ParsedReplies::Borrow cache(*parsed);
    const auto found = cache->replies.find({thread.id, position});
    if (found == cache->replies.end() || !found->second.view.read(cx.app()).streaming())
      return;
  }
  // As the draw will ask, so that the draw then finds the state up to date.
  static_cast<void>(markdown_state(thread.id, position, (*thread.messages)[position - thread.history_start].body,
                                   true, true, cx));
}

void Ai::link_files(std::filesystem::path folder, std::uint64_t thread, std::uint64_t position,
                    fendrel::SharedString text, Cx& cx) {
  // The jobs are kept, not detached, so that none outlives the panel
  // waiting on a worker when the program quits.
  std::erase_if(link_jobs, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  link_jobs.push_back(cx.spawn([folder = std::move(folder), thread, position, text = std::move(text)](
                                   fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
    return reply_link_job(std::move(weak), std::move(async), std::move(folder), thread, position, std::move(text));
  }));
}

void Ai::apply_links(std::uint64_t thread, std::uint64_t position, const fendrel::SharedString& text,
                     std::string linked, Cx& cx) {
  {
    ParsedReplies::Borrow cache(*parsed);
    const auto found = cache->replies.find({thread, position});
    // A reply changed or dropped since the job started keeps its view.
    if (found == cache->replies.end() || found->second.text.view() != text.view())
      return;
    ParsedReply& entry = found->second;
    const std::string shown = messages::hard_breaks(linked);
    entry.view.update(cx.app(), [&](TextViewState& view, fendrel::Context<TextViewState>& c) {
      view.set_text(shown, c);
    });
    entry.linked = true;
  }
  if (const std::optional<std::size_t> index = thread_index(thread))
    threads[*index].timeline.invalidate(timeline::Row::message(position));
  cx.notify();
}

}  // namespace desktop::ai
