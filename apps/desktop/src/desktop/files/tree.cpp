// The file tree: folders listed in the background at most four at a time,
// rows rebuilt whole from the listing cache (at once when the last listing
// lands, else at most once per batch), opening and closing, keyboard moves,
// and the refresh that lists the tree again and rebuilds the file index.
#include "desktop/files/tree.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "desktop/files/files.h"
#include "desktop/files/fs/text.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::files {

using fendrel::AsyncApp;
using fendrel::Task;
using fendrel::WeakEntity;
using fendrel::Window;

// ---------------------------------------------------------------------------
// Plain values

std::filesystem::path tree_path(const std::filesystem::path& path) {
  std::string out;
  const std::string& text = path.native();
  std::size_t at = 0;
  // The end of the text counts as a last slash, so `at` ends at size + 1 and the loop stops. For
  // "a/b" it goes 0, 2, 4. An empty path makes one pass over an empty name and gives an empty
  // path, and a leading slash is dropped, so "/a" gives "a".
  while (at <= text.size()) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string::npos)
      slash = text.size();
    const std::string_view name(text.data() + at, slash - at);
    if (!name.empty() && name != ".") {
      if (!out.empty())
        out += '/';
      out += name;
    }
    at = slash + 1;
  }
  return std::filesystem::path(std::move(out));
}

namespace {

// An ignored folder can be open, but it neither carries a chain on nor joins one as the only
// entry.
bool tree_opens_chain(const fs::Entry& entry) { return entry.is_dir && !entry.ignored; }

void tree_append(const FolderListings& children, const PathSet& expanded, const std::filesystem::path& folder,
                 std::size_t depth, std::vector<Row>& out) {
  if (depth > k_deepest_row || children.empty())
    return;
  const auto listing = children.find(folder);
  if (listing == children.end())
    return;
  for (const fs::Entry& entry : listing->second) {
    // Only folders are ever open; a file asks no set.
    const fs::Entry* deepest = &entry;
    Row row;
    row.entry = entry;
    row.label = entry.name;
    row.paths.push_back(entry.path);
    row.depth = depth;
    // The set may still name folders that are gone or sit in a closed parent. They do no harm,
    // because rows come only from listings.
    row.expanded = entry.is_dir && expanded.contains(entry.path);
    // A chain of open folders that each hold one not-ignored sub-folder is
    // one row; its deepest folder decides whether the row is open.
    while (row.expanded && tree_opens_chain(*deepest)) {
      // With "a" and "a/b" open, each holding one folder, and "a/b/c" closed, the first pass takes
      // "a/b" and the second "a/b/c". The row reads "a / b / c", holds three paths and is closed.
      // A folder whose listing has not landed ends the chain there.
      const auto inner = children.find(deepest->path);
      if (inner == children.end() || inner->second.size() != 1 || !tree_opens_chain(inner->second.front()))
        break;
      deepest = &inner->second.front();
      row.entry = *deepest;
      row.label += " / ";
      row.label += deepest->name;
      row.paths.push_back(deepest->path);
      row.expanded = expanded.contains(deepest->path);
    }
    // Read before the row is moved into `out`. The rows below a chain go one level deeper than the
    // chain's row, however many folders it joins.
    const bool descend = row.expanded && deepest->is_dir;
    out.push_back(std::move(row));
    // The listings outlive the build, so the folder is named from them.
    if (descend)
      tree_append(children, expanded, deepest->path, depth + 1, out);
  }
}

}  // namespace

std::vector<Row> build_rows(const FolderListings& children, const PathSet& expanded, std::size_t expected) {
  std::vector<Row> rows;
  rows.reserve(expected);
  tree_append(children, expanded, std::filesystem::path(), 0, rows);
  return rows;
}

std::string listing_error_title(const std::filesystem::path& folder) {
  if (folder.empty())
    return "Couldn't open this folder";
  std::string name = fs::lossy(folder);
  std::replace(name.begin(), name.end(), '\\', '/');
  return "Couldn't open " + name;
}

std::string listing_error_detail(std::string_view error) {
  // "Permission denied (os error 13)" gives "Permission denied"; text without the marker passes
  // through whole.
  const std::size_t cut = error.find(" (os error");
  return std::string(cut == std::string_view::npos ? error : error.substr(0, cut));
}

std::string index_status(const fs::Index& index) {
  const std::size_t count = index.files ? index.files->size() : 0;
  std::string text = grouped(count) + (count == 1 ? " file" : " files") + " · ";
  // 128 bits leave room for the + 50 below even at a 64-bit maximum. 999 reads "999 ms"; 1949
  // gives 19 tenths, "1.9 s"; 1950 gives 20, "2.0 s".
  const unsigned __int128 ms = index.elapsed_ms;
  if (ms < 1000) {
    text += fmt::format("{} ms", static_cast<std::uint64_t>(ms));
  } else {
    // Tenths of a second, rounded to the nearest.
    const unsigned __int128 tenths = (ms + 50) / 100;
    const std::uint64_t shown = tenths > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(tenths);
    text += fmt::format("{}.{} s", shown / 10, shown % 10);
  }
  if (index.unreadable > 0)
    text += " · " + grouped(index.unreadable) + " unreadable";
  if (index.truncated)
    text += " · index limited to 250,000 files";
  return text;
}

// ---------------------------------------------------------------------------
// Listing

void Files::pump(Cx& cx) {
  // Fills the free slots from the front of the queue. Each listing that lands gives its slot back
  // in `finish_listing`, which calls this again, so the queue drains without another caller.
  while (in_flight < k_listings_at_once && !load_queue.empty()) {
    std::filesystem::path folder = std::move(load_queue.front());
    load_queue.pop_front();
    ++in_flight;
    // The task carries its own root, folder and generation, so the background part never reads the
    // page. The weak handle does not keep the page alive while the disk is read.
    cx.spawn([root = root, folder = std::move(folder), generation = tree_generation](
                 WeakEntity<Files> weak, AsyncApp async) mutable -> Task<void> {
        Task<base::Result<std::vector<fs::Entry>>> list = async.background_executor().spawn(
            [root = std::move(root), folder]() -> Task<base::Result<std::vector<fs::Entry>>> {
              co_return fs::children(root, folder);
            });
        base::Result<std::vector<fs::Entry>> listing = co_await std::move(list);
        static_cast<void>(async.update_entity(weak, [&](Files& files, Cx& fcx) {
          files.finish_listing(folder, generation, std::move(listing), fcx);
        }));
      }).detach();
  }
}

void Files::finish_listing(const std::filesystem::path& folder, std::uint64_t generation,
                           base::Result<std::vector<fs::Entry>> listing, Cx& cx) {
  // A refresh started since; it reset the counts this listing was part of.
  if (generation != tree_generation)
    return;
  // The slot and the loading mark go back whether the listing worked or failed. Without that, a
  // failure would hold one of the four slots for good.
  --in_flight;
  loading.erase(folder);
  if (!listing) {
    // A folder that failed is closed again, so the next toggle of its row takes the opening branch
    // and asks for the listing once more.
    expanded.erase(folder);
    tree_error = std::pair(fendrel::SharedString(listing_error_title(folder)),
                           fendrel::SharedString(listing_error_detail(listing.error().message)));
  } else {
    // An open folder with a single entry opens that entry too when it is a folder that is not
    // ignored. If "src" holds only "src/app", opening "src" opens both, and the listing of
    // "src/app" is put to the same test when it lands.
    const bool lone = expanded.contains(folder) && listing->size() == 1;
    for (const fs::Entry& entry : *listing) {
      if (!entry.is_dir || entry.ignored || !(expand_all || lone))
        continue;
      expanded.insert(entry.path);
      request_directory(entry.path);
    }
    // The entries are moved into the cache only after the loop above has read them. A folder
    // listed before has its old listing replaced.
    children.insert_or_assign(folder, std::move(*listing));
  }
  // Runs before the test below, because the loop above may have asked for more folders. The tree
  // is settled only when nothing is queued and nothing runs after this call.
  pump(cx);
  if (load_queue.empty() && in_flight == 0) {
    expand_all = false;
    rebuild();
    if (reveal_pending)
      scroll_to_selected();
    cx.notify();
    return;
  }
  // A rebuild already waiting will pick up this listing too. Restarting its timer each time would
  // put the rows off for as long as listings kept coming.
  if (!rows_task)
    schedule_rows(cx);
}

// ---------------------------------------------------------------------------
// Rows

void Files::rebuild() {
  // These rows already hold what a waiting batch would have added, so its task is dropped.
  rows_task.reset();
  rows = build_rows(children, expanded, rows.size());
}

void Files::schedule_rows(Cx& cx) {
  // The task is kept rather than detached, so that `rebuild` and `refresh` can cancel it by
  // letting it go.
  rows_task = cx.spawn([](WeakEntity<Files> weak, AsyncApp async) -> Task<void> {
    Task<void> wait = async.background_executor().timer(k_rows_batch);
    co_await std::move(wait);
    static_cast<void>(async.update_entity(weak, [](Files& files, Cx& fcx) { files.rows_batch_due(fcx); }));
  });
}

void Files::rows_batch_due(Cx& cx) {
  // The task that runs this is the pending one (every rebuild drops it):
  // it is let go here rather than destroyed while it runs.
  if (rows_task) {
    rows_task->detach();
    rows_task.reset();
  }
  rebuild();
  if (reveal_pending)
    scroll_to_selected();
  cx.notify();
}

// ---------------------------------------------------------------------------
// Opening and closing

void Files::toggle(Row row, Cx& cx) {
  // Ends an expand-all still under way, so later listings stop opening everything. `row` is a copy
  // because `rebuild` below replaces the rows it may have come from.
  expand_all = false;
  selected = row.entry.path;
  if (row.expanded) {
    // The whole chain leaves the set, so "a / b" shrinks to a closed "a". Open folders further
    // down stay in the set and show open again once their parents do.
    for (const std::filesystem::path& path : row.paths)
      expanded.erase(path);
  } else {
    for (const std::filesystem::path& path : row.paths)
      expanded.insert(path);
    // Only the deepest folder is asked for: the outer ones must have been listed already for the
    // chain to form.
    request_directory(row.entry.path);
  }
  rebuild();
  pump(cx);
  cx.notify();
}

void Files::expand(Cx& cx) {
  // Stays set until the last listing lands, so `finish_listing` opens the folders of each new
  // listing in turn.
  expand_all = true;
  // `request_directory` runs inside this walk, so it must not insert into `children`; a rehash
  // would break the iteration.
  for (const auto& [folder, entries] : children) {
    for (const fs::Entry& entry : entries) {
      if (!entry.is_dir || entry.ignored)
        continue;
      expanded.insert(entry.path);
      request_directory(entry.path);
    }
  }
  rebuild();
  pump(cx);
  // With everything listed already there is nothing left to open.
  if (load_queue.empty() && in_flight == 0)
    expand_all = false;
  cx.notify();
}

void Files::collapse(Cx& cx) {
  expand_all = false;
  expanded.clear();
  // Folders that never started lose their loading mark along with their place in the queue.
  // Listings already running keep theirs and still land in the cache.
  for (const std::filesystem::path& queued : load_queue)
    loading.erase(queued);
  load_queue.clear();
  rebuild();
  cx.notify();
}

// ---------------------------------------------------------------------------
// Refresh

void Files::refresh(Cx& cx) {
  // Tasks started earlier carry the old number, and both `finish_listing` and `finish_index` drop
  // their results.
  ++tree_generation;
  index_cancel->store(true);
  // The old index task shares the old flag, so a new one is made; clearing the old flag would let
  // that task run on.
  index_cancel = std::make_shared<std::atomic<bool>>(false);
  expand_all = false;
  in_flight = 0;
  rows_task.reset();
  loading.clear();
  load_queue.clear();
  children.clear();
  rows.clear();
  tree_error.reset();
  indexing = true;
  request_directory(std::filesystem::path());
  // In a fixed order, so that parents are asked for before their children.
  std::vector<std::filesystem::path> open(expanded.begin(), expanded.end());
  // A string sorts after its own prefix, so "a" comes before "a/b". `expanded` itself is kept,
  // which is how open folders survive a refresh.
  std::sort(open.begin(), open.end(),
            [](const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() < b.native(); });
  for (std::filesystem::path& folder : open)
    request_directory(std::move(folder));
  pump(cx);
  cx.spawn([root = root, cancel = index_cancel, generation = tree_generation](WeakEntity<Files> weak,
                                                                              AsyncApp async) mutable -> Task<void> {
      Task<fs::Index> build = async.background_executor().spawn(
          [root = std::move(root), cancel]() -> Task<fs::Index> { co_return fs::index(root, cancel); });
      fs::Index index = co_await std::move(build);
      static_cast<void>(async.update_entity(
          weak, [&](Files& files, Cx& fcx) { files.finish_index(generation, std::move(index), fcx); }));
    }).detach();
  cx.notify();
}

void Files::finish_index(std::uint64_t generation, fs::Index index, Cx& cx) {
  if (generation != tree_generation)
    return;
  // The text is made first, because the next line moves the file list out of `index`. That line
  // also keeps `index_files` from being null: an index without a list gives an empty one.
  index_status = files::index_status(index);
  index_files = index.files ? std::move(index.files) : std::make_shared<const std::vector<fs::SearchFile>>();
  indexing = false;
  // An open palette searches the new index.
  search(cx);
  cx.notify();
}

// ---------------------------------------------------------------------------
// Keys and focus

std::size_t Files::current_tree_row() const {
  // Without a selection, or when no row shows it, the answer is 0, which is a valid row only if
  // `rows` is not empty.
  if (selected)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (same_path(rows[i].entry.path, *selected))
        return i;
  return 0;
}

void Files::tree_key(std::string_view key, Window& window, Cx& cx) {
  if (rows.empty())
    return;
  const std::size_t n = rows.size();
  const std::size_t d = current_tree_row();
  auto select_row = [&](std::size_t m) {
    selected = rows[m].entry.path;
    tree_scroll.request_scroll_to_item(m, fendrel::ItemScrollAlignment::Nearest);
    reveal_pending = false;
  };
  // A reference into `rows`, which `toggle` rebuilds. It is passed by value there and must not be
  // read after that call.
  const Row& current = rows[d];
  if (key == "up") {
    select_row(d == 0 ? 0 : d - 1);
  } else if (key == "down") {
    select_row(std::min(d + 1, n - 1));
  } else if (key == "home") {
    select_row(0);
  } else if (key == "end") {
    select_row(n - 1);
  } else if (key == "left") {
    if (current.expanded) {
      toggle(current, cx);
    } else {
      // Walks up from row d - 1 and ends cleanly at row 0. With depths 0, 1, 2, 2 and the last row
      // current, it skips its sibling and selects row 1, the parent. A row at depth 0 finds
      // nothing and stays selected.
      for (std::size_t i = d; i-- > 0;) {
        if (rows[i].depth < current.depth) {
          select_row(i);
          break;
        }
      }
    }
  } else if (key == "right") {
    if (current.entry.is_dir && !current.expanded)
      toggle(current, cx);
    else if (current.entry.is_dir)
      select_row(std::min(d + 1, n - 1));
  } else if (key == "enter") {
    if (current.entry.is_dir)
      toggle(current, cx);
    else
      open_file(current.entry.path, window, cx);
  }
  cx.notify();
}

void Files::leave_sidebar(Window& window, Cx& cx) {
  // Focus that is neither in the sidebar nor on the page itself stays where it is, so hiding the
  // sidebar does not pull it out of the editor.
  const bool in_sidebar = window.contains_focused(sidebar_focus.id(), cx.app());
  const bool on_page = window.focused() == std::optional<fendrel::FocusId>(focus_handle.id());
  if (!in_sidebar && !on_page)
    return;
  if (!documents.empty())
    focus_editor(window, cx);
  else
    window.focus(focus_handle);
}

}  // namespace desktop::files
