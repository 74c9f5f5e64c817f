// The palette's searches as requests of the page: each one abandons the one
// before it, and only the latest can write its results back.
#include <memory>
#include <utility>

#include "base/text.h"
#include "desktop/files/files.h"
#include "fendrel/app/async_context.h"

namespace desktop::files {

using fendrel::AsyncApp;
using fendrel::Task;
using fendrel::WeakEntity;

// Starts a search for the present query and clears the previous results first, so stale rows never
// stand under a new query. File-name searches run from here at once, while text searches go
// through search_text, which waits before reading. Both do their work in the background and return
// through an entity update. The shared search_cancel flag ties them together: each request sets
// the old flag and makes its own, and a task whose flag is set drops its result.
void Files::search(Cx& cx) {
  // Every task still running for an older query finds its flag set.
  search_cancel->store(true);
  // A new flag object, not the old one set back to false: older tasks share the old one and would
  // come alive again.
  search_cancel = std::make_shared<std::atomic<bool>>(false);
  file_results.clear();
  text_files.clear();
  text_rows.clear();
  text_hits = 0;
  text_truncated = false;
  search_error.reset();
  palette_selected = 0;
  std::string query = search_input.read(cx.app()).text().to_string();
  // A blank query ends here with the old search already cancelled, so a late result cannot fill
  // the emptied palette.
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
        // An abandoned search leaves `searching` alone, because the request that replaced it has
        // already set that value.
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

// Expects search() to have reset the results and made a new cancel flag, which this task copies.
// The flag is tested after the wait and again after the search, and fs::search_text receives it
// too.
void Files::search_text(std::string query, Cx& cx) {
  // The match options are read now, so switching one later does not alter a search that is already
  // waiting.
  fs::TextQuery text_query{std::move(query), match_case, whole_word, use_regex};
  cx.spawn([root = root, text_query = std::move(text_query), cancel = search_cancel, files = index_files](
               WeakEntity<Files> weak, AsyncApp async) mutable -> Task<void> {
      // Typing within the wait starts a newer search, which sets this flag:
      // fast typing reads no file.
      Task<void> wait = async.background_executor().timer(k_text_search_wait);
      co_await std::move(wait);
      if (cancel->load())
        co_return;
      Task<base::Result<fs::TextResults>> run = async.background_executor().spawn(
          [root = std::move(root), text_query = std::move(text_query), cancel,
           files]() -> Task<base::Result<fs::TextResults>> {
            co_return fs::search_text(root, *files, text_query, *cancel);
          });
      base::Result<fs::TextResults> found = co_await std::move(run);
      if (cancel->load())
        co_return;
      static_cast<void>(async.update_entity(weak, [&](Files& page, Cx& fcx) {
        page.searching = false;
        if (found) {
          page.text_rows.clear();
          // Flattens files and matches into one list, a heading row per file followed by its
          // matches. Two files with 2 and 1 matches give (0, none), (0, 0), (0, 1), (1, none), (1,
          // 0). This has to happen before found->files is moved away.
          for (std::size_t file = 0; file < found->files.size(); ++file) {
            page.text_rows.emplace_back(file, std::nullopt);
            for (std::size_t match = 0; match < found->files[file].matches.size(); ++match)
              page.text_rows.emplace_back(file, match);
          }
          page.text_files = std::move(found->files);
          page.text_hits = found->hits;
          page.text_truncated = found->truncated;
        } else {
          // The result lists stay as empty as search() left them, so the error does not appear
          // beside old matches.
          page.search_error = found.error().message;
        }
        page.palette_scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
        fcx.notify();
      }));
    }).detach();
}

}  // namespace desktop::files
