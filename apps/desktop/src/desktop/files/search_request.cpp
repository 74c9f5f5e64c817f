// The palette's searches as requests of the page: each one abandons the one
// before it, and only the latest can write its results back.
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "base/text.h"
#include "desktop/files/files.h"
#include "fendrel/app/async_context.h"
#include "fendrel/executor/channel.h"

namespace desktop::files {

using fendrel::AsyncApp;
using fendrel::Task;
using fendrel::WeakEntity;

namespace {

// The files a young text search has found, kept on the main thread until
// the palette may show them.
struct HeldParts {
  std::vector<fs::TextFile> files;
  // The time is up, or the search ended: nothing more is held.
  bool over = false;
};

// Appends the files of a running search to the palette's rows.
void show_part(Files& page, std::vector<fs::TextFile>& part, Files::Cx& cx) {
  const bool first = page.text_files.empty();
  for (fs::TextFile& file : part) {
    const std::size_t at = page.text_files.size();
    page.text_rows.emplace_back(at, std::nullopt);
    for (std::size_t match = 0; match < file.matches.size(); ++match)
      page.text_rows.emplace_back(at, match);
    page.text_hits += file.matches.size();
    page.text_files.push_back(std::move(file));
  }
  if (first)
    page.palette_scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
  cx.notify();
}

}  // namespace

void Files::search(Cx& cx) {
  // Every task still running for an older query finds its flag set.
  search_cancel->store(true);
  search_cancel = std::make_shared<std::atomic<bool>>(false);
  file_results.clear();
  text_files.clear();
  text_rows.clear();
  text_hits = 0;
  text_truncated = false;
  search_error.reset();
  palette_selected = 0;
  std::string query = search_input.read(cx.app()).text().to_string();
  searching = !base::unicode::is_blank(query);
  if (!searching) {
    cx.notify();
    return;
  }
  if (search_mode == SearchMode::Text) {
    search_text(std::move(query), cx);
  } else {
    cx.spawn([query = std::move(query), cancel = search_cancel, files = index_files](
                 WeakEntity<Files> weak, AsyncApp async) mutable -> Task<void> {
        Task<std::vector<std::size_t>> run = async.background_executor().spawn(
            [query = std::move(query), cancel, files]() -> Task<std::vector<std::size_t>> {
              co_return fs::search(*files, query, *cancel);
            });
        std::vector<std::size_t> found = co_await std::move(run);
        if (cancel->load())
          co_return;
        static_cast<void>(async.update_entity(weak, [&](Files& page, Cx& fcx) {
          page.file_results = std::move(found);
          page.searching = false;
          page.palette_scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
          fcx.notify();
        }));
      }).detach();
  }
  cx.notify();
}

void Files::search_text(std::string query, Cx& cx) {
  fs::TextQuery text_query{std::move(query), match_case, whole_word, use_regex};
  cx.spawn([root = root, text_query = std::move(text_query), cancel = search_cancel, files = index_files](
               WeakEntity<Files> weak, AsyncApp async) mutable -> Task<void> {
      // Typing within the wait starts a newer search, which sets this flag:
      // fast typing reads no file.
      Task<void> wait = async.background_executor().timer(k_text_search_wait);
      co_await std::move(wait);
      if (cancel->load())
        co_return;
      // The files found come in index order while the search runs, so the
      // palette fills from the top; the final result then replaces them.
      // While the search is young they are held back: most searches end
      // within that time, and a frame of files that the final result
      // replaces a few milliseconds later would cost twice, since the
      // final result waits on the main thread behind its drawing and the
      // software renderer's threads take the cores from the workers. A
      // longer search shows what it holds at the end of that time, then
      // each part as it comes.
      auto [parts, arrived] = fendrel::channel<std::vector<fs::TextFile>>();
      auto held = std::make_shared<HeldParts>();
      // Dropped with its timer once the search has ended.
      Task<void> release = async.spawn([weak, cancel, held](AsyncApp later) -> Task<void> {
        Task<void> hold = later.background_executor().timer(k_text_parts_held);
        co_await std::move(hold);
        if (held->over)
          co_return;
        held->over = true;
        if (cancel->load() || held->files.empty())
          co_return;
        static_cast<void>(later.update_entity(weak, [&](Files& page, Cx& fcx) { show_part(page, held->files, fcx); }));
        held->files.clear();
      });
      Task<base::Result<fs::TextResults>> run = async.background_executor().spawn(
          [root = std::move(root), text_query = std::move(text_query), cancel, files,
           parts = std::move(parts)]() mutable -> Task<base::Result<fs::TextResults>> {
            auto found = fs::search_text(root, *files, text_query, *cancel,
                                         [&parts](std::vector<fs::TextFile> part) { parts.send(std::move(part)); });
            // The channel closes here, before the result is handed back.
            { auto closed = std::move(parts); }
            co_return found;
          });
      // The parts of an overtaken search are read and dropped, so the
      // search itself is always awaited.
      bool shown = true;
      while (std::optional<std::vector<fs::TextFile>> part = co_await arrived.recv()) {
        if (!shown || cancel->load())
          continue;
        if (!held->over) {
          std::move(part->begin(), part->end(), std::back_inserter(held->files));
          continue;
        }
        shown = async.update_entity(weak, [&](Files& page, Cx& fcx) { show_part(page, *part, fcx); }).has_value();
      }
      // The final result replaces whatever is still held.
      held->over = true;
      held->files.clear();
      { auto dropped = std::move(release); }
      base::Result<fs::TextResults> found = co_await std::move(run);
      if (cancel->load())
        co_return;
      static_cast<void>(async.update_entity(weak, [&](Files& page, Cx& fcx) {
        page.searching = false;
        if (found) {
          page.text_rows.clear();
          for (std::size_t file = 0; file < found->files.size(); ++file) {
            page.text_rows.emplace_back(file, std::nullopt);
            for (std::size_t match = 0; match < found->files[file].matches.size(); ++match)
              page.text_rows.emplace_back(file, match);
          }
          page.text_files = std::move(found->files);
          page.text_hits = found->hits;
          page.text_truncated = found->truncated;
        } else {
          page.search_error = found.error().message;
        }
        page.palette_scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
        fcx.notify();
      }));
    }).detach();
}

}  // namespace desktop::files
