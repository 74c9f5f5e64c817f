// The Files page's model on generated projects: expand-all over a tree of
// 20,650 folders up to its last listing, against building the same row list
// in one pass from the finished listings, and against the same listings
// alone (the disk's share; what expand-all adds to it is the page's own
// work); and opening a 2 MB file until its editor is ready, against reading
// the file and building its rope alone. Everything measured runs on the
// benchmark's thread, so no hand-over between threads is timed. A folder of
// 100,000 entries is listed and shown once before the runs, to check that it
// lists whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/files/files.h"
#include "desktop/files/fs/access.h"
#include "desktop/files/tree.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope.h"

namespace {

namespace stdfs = std::filesystem;
using desktop::files::Files;

// 25 modules × 25 parts × 32 leaves, plus the modules and parts: 20,650
// folders; every leaf holds two files.
constexpr int k_modules = 25;
constexpr int k_parts = 25;
constexpr int k_leaves = 32;
constexpr std::size_t k_big_file = std::size_t{2} << 20;
constexpr int k_wide_entries = 100'000;

void write_whole(const stdfs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
}

// Three separate folders under one temporary root: `tree` for expand-all, `single` for the big
// file and `wide` for the long listing. A page opened on one of them does not list the others.
struct Project {
  stdfs::path root;
  std::size_t folders = 0;
  Project() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp ? temp : "/tmp") + "/tavrolith-files-model-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    const stdfs::path tree = root / "tree";
    for (int m = 0; m < k_modules; ++m) {
      for (int p = 0; p < k_parts; ++p) {
        for (int l = 0; l < k_leaves; ++l) {
          const stdfs::path leaf = tree / ("module" + std::to_string(m)) / ("part" + std::to_string(p)) /
                                   ("leaf" + std::to_string(l));
          // Creates the missing module and part folders on the way to the leaf.
          stdfs::create_directories(leaf);
          write_whole(leaf / "main.cpp", "int main() {}\n");
          write_whole(leaf / "notes.md", "notes\n");
        }
      }
    }
    // Each module counts itself and its parts, each part itself and its leaves: 25 × (1 + 25 × (1
    // + 32)) = 20,650. The `tree` folder itself is not included.
    folders = static_cast<std::size_t>(k_modules) * (1 + k_parts * (1 + k_leaves));
    const stdfs::path single = root / "single";
    stdfs::create_directories(single);
    std::string text;
    text.reserve(k_big_file);
    // A line takes at most 83 bytes here, so stopping once fewer than 100 would remain keeps the
    // text just below 2 MiB, within the reserved memory.
    for (std::size_t line = 0; text.size() + 100 < k_big_file; ++line)
      text += "  const auto value_" + std::to_string(line) + " = compute(input, " + std::to_string(line % 97) +
              ");  // one line of a large source file\n";
    write_whole(single / "big.cpp", text);
    // The entries lie one level down, so a page on `wide` starts with a single closed row that the
    // check can open.
    const stdfs::path wide = root / "wide" / "all";
    stdfs::create_directories(wide);
    for (int i = 0; i < k_wide_entries; ++i)
      write_whole(wide / ("entry" + std::to_string(i)), "");
  }
  ~Project() {
    // With an error code the removal does not throw on a file system error, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    stdfs::remove_all(root, ignored);
  }
};

// Made on first use, which is the wide-folder check in main, so writing the files is not timed.
const Project& project() {
  static Project made;
  return made;
}

// A page over `folder` in a window of the test platform; background work
// runs on `workers` real threads, or with none on the calling thread.
struct Page {
  fendrel::testing::TestAppContext cx;
  fendrel::AnyWindowHandle window;
  std::optional<fendrel::Entity<Files>> page;

  explicit Page(const stdfs::path& folder, std::size_t workers)
      : cx(fendrel::testing::TestDispatcherOptions{.shuffle_seed = std::nullopt, .worker_threads = workers}) {
    // The window shows a blank view and the page is only kept beside it. The benchmarks therefore
    // time the page's model and not the drawing of its rows.
    window = fendrel::testing::open_view<fendrel::testing::Blank>(
        cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
    fendrel::testing::in_window(cx, window, [&](fendrel::Window& w, fendrel::App& app) {
      page = app.new_entity<Files>([&](fendrel::Context<Files>& fcx) { return Files::make(folder, w, fcx); });
    });
    // Lets the work started by making the page finish, so a new Page can be used at once.
    cx.run_until_parked();
  }
  ~Page() {
    // The page goes first, while the context it belongs to still exists. The empty update then
    // gives the app a turn to deal with the release, and moving the test clock on by a second lets
    // timers due by then run without a real wait.
    page.reset();
    cx.update([](fendrel::App&) {});
    cx.advance_clock(std::chrono::seconds(1));
  }
  // Does not return until the work that `f` set off has run too, so a timed call covers the whole
  // outcome, including the listings it asked for.
  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(cx, window, [&](fendrel::Window& w, fendrel::App& app) {
      page->update(app, [&](Files& files, fendrel::Context<Files>& fcx) { f(files, w, fcx); });
    });
    cx.run_until_parked();
  }
  const Files& read() {
    // The written return type matters: without it the lambda would return a copy of the whole
    // page. The reference points into the entity, so what is read through it can change with the
    // next run().
    return cx.update([&](fendrel::App& app) -> const Files& { return page->read(app); });
  }
};

// The wide folder: 100,000 entries listed and shown as rows once.
void check_wide_folder() {
  Page wide(project().root / "wide", 4);
  // The only row so far is the folder `all`. Opening it must give that row plus its entries,
  // 100,001 in total.
  wide.run([](Files& f, fendrel::Window&, fendrel::Context<Files>& fcx) { f.toggle(f.rows.at(0), fcx); });
  if (wide.read().rows.size() != static_cast<std::size_t>(k_wide_entries) + 1) {
    std::fprintf(stderr, "the wide folder showed %zu rows\n", wide.read().rows.size());
    std::abort();
  }
}

void BM_ExpandAll(benchmark::State& state) {
  // With no workers the listings run on this thread, so they are fully part of the measured time
  // and can be compared with BM_ListingsAlone.
  Page page(project().root / "tree", 0);
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Closing and refreshing the tree, with all the work they cause, happens while the timer
    // stands still, so each round starts from a collapsed tree.
    page.run([](Files& f, fendrel::Window&, fendrel::Context<Files>& fcx) {
      f.collapse(fcx);
      f.refresh(fcx);
    });
    state.ResumeTiming();
    page.run([](Files& f, fendrel::Window&, fendrel::Context<Files>& fcx) { f.expand(fcx); });
    rows = page.read().rows.size();
  }
  // The extra one is the listing of the root. A smaller number would mean that the expansion
  // stopped before the last folder and the time covers only part of the tree.
  if (page.read().children.size() != project().folders + 1) std::abort();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["folders"] = static_cast<double>(page.read().children.size());
}

void BM_RowsOnce(benchmark::State& state) {
  Page page(project().root / "tree", 4);
  page.run([](Files& f, fendrel::Window&, fendrel::Context<Files>& fcx) { f.expand(fcx); });
  // References into the page, which stay good because nothing runs on the page during the loop.
  // The page was expanded before it, so only build_rows is timed.
  const desktop::files::FolderListings& children = page.read().children;
  const desktop::files::PathSet& expanded = page.read().expanded;
  std::size_t rows = 0;
  for (auto _ : state) {
    std::vector<desktop::files::Row> built = desktop::files::build_rows(children, expanded);
    rows = built.size();
    benchmark::DoNotOptimize(built.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The same listings one after another: the disk's share of an expand-all.
void BM_ListingsAlone(benchmark::State& state) {
  const stdfs::path root = project().root / "tree";
  std::vector<stdfs::path> folders{stdfs::path()};
  // The list grows while it is walked, level by level from the empty path that stands for the
  // root. An index is needed, as push_back may move the elements and invalidate iterators. The
  // walk ends with the 20,650 folders and the root, and it has read each of them once before the
  // timing starts.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::vector<desktop::files::fs::Entry> listed = desktop::files::fs::children(root, folders[i]).value();
    for (const desktop::files::fs::Entry& entry : listed)
      if (entry.is_dir) folders.push_back(entry.path);
  }
  for (auto _ : state) {
    for (const stdfs::path& folder : folders)
      benchmark::DoNotOptimize(desktop::files::fs::children(root, folder));
  }
  state.counters["folders"] = static_cast<double>(folders.size());
}

void BM_OpenBig(benchmark::State& state) {
  Page page(project().root / "single", 0);
  for (auto _ : state) {
    page.run([](Files& f, fendrel::Window& w, fendrel::Context<Files>& fcx) { f.open_file("big.cpp", w, fcx); });
    // The open has to be complete when run() returns; without an editor at this point the time
    // would cover only a part of it.
    if (!page.read().editor) std::abort();
    state.PauseTiming();
    // Taken out again with the timer stopped, so that the next round opens the file anew and does
    // not meet the document of the round before.
    page.run([](Files& f, fendrel::Window& w, fendrel::Context<Files>& fcx) { f.remove_document("big.cpp", w, fcx); });
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stdfs::file_size(project().root / "single/big.cpp")));
}

void BM_ReadAndRope(benchmark::State& state) {
  const stdfs::path path = project().root / "single/big.cpp";
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::string text(stdfs::file_size(path), '\0');
    // A short read aborts too, since the rope would otherwise be built from a text that ends in
    // zero bytes.
    if (fd < 0 || ::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
    fendrel_base::input::Rope rope(text);
    benchmark::DoNotOptimize(rope.len());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stdfs::file_size(path)));
}

BENCHMARK(BM_ExpandAll)->Name("expand-all/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsOnce)->Name("expand-all/rows-once")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListingsAlone)->Name("expand-all/listings-alone")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenBig)->Name("open-2mb/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndRope)->Name("open-2mb/read-and-rope")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  check_wide_folder();
  bench::RatioReporter reporter;
  reporter.ratio("expand-all of 20,650 folders to the last listing / the rows built once", "expand-all/ours",
                 "expand-all/rows-once");
  reporter.ratio("the same / the listings alone", "expand-all/ours", "expand-all/listings-alone");
  // Subtracts one time from the other, where the line above divides them: what remains is an
  // amount of time, not a factor.
  reporter.difference("the page's own work in expand-all (less the listings)", "expand-all/ours",
                      "expand-all/listings-alone");
  reporter.ratio("opening a 2 MB file until its editor is ready / reading it and building its rope", "open-2mb/ours",
                 "open-2mb/read-and-rope");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
