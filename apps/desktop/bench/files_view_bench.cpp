// The Files page's view: wheel-scrolling a fully expanded tree of 100,000
// rows, one frame per notch, against the framework's bare uniform list of
// the same labels at the same size; and typing into the palette over an
// index of 200,000 files, one frame per key with the name search it starts,
// against the name search alone. Everything runs on the benchmark's thread
// (the test dispatcher runs the search there), so no hand-over between
// threads is timed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_folder.h"
#include "bench_ratio.h"
#include "desktop/files/files.h"
#include "desktop/files/fs/index.h"
#include "desktop/files/tree.h"
#include "desktop/shell/look.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace {

using namespace fendrel;
using desktop::files::Files;
namespace fs = desktop::files::fs;

constexpr float k_window_width = 1000;
constexpr float k_window_height = 700;
// 400 folders of 249 files each, all open: 100,000 rows.
constexpr std::size_t k_folders = 400;
constexpr std::size_t k_files_per_folder = 249;
// 200 modules × 20 parts × 50 files.
constexpr std::size_t k_modules = 200;
constexpr std::size_t k_parts = 20;
constexpr std::size_t k_leaves = 50;
// Where the tree's list and the plain list sit: the sidebar's body.
constexpr float k_list_width = 268;
constexpr float k_list_top = 38;

void view_bench_look(App& app) {
  app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
  fendrel_component::init(app);
  desktop::shell::apply_look(desktop::shell::built_in_look(), app);
}

char* view_bench_name(char* buffer, std::size_t size, const char* format, std::size_t a) {
  std::snprintf(buffer, size, format, a);
  return buffer;
}

// A page over an empty scratch project in a window of the test platform,
// listed and indexed before anything is put in it.
struct PageBench {
  testing::TestAppContext cx;
  AnyWindowHandle window;
  std::optional<Entity<Files>> page;

  PageBench() {
    const std::filesystem::path root = desktop::bench::scratch_folder("files-view-bench") / "project";
    std::filesystem::create_directories(root);
    window = cx.update([&](App& app) {
      view_bench_look(app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(k_window_width), px(k_window_height)}});
      auto opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        page = app.new_entity<Files>([&](Context<Files>& c) { return Files::make(root, w, c); });
        return AnyView(*page);
      });
      if (!opened)
        std::abort();
      return *opened;
    });
    cx.run_until_parked();
    testing::draw_frame(cx, window, true);
  }
  ~PageBench() {
    testing::in_window(cx, window, [](Window& w, App&) { w.remove_window(); });
    cx.update([&](App&) { page.reset(); });
    cx.run_until_parked();
  }
  template <class F>
  void act(F&& f) {
    testing::in_window(cx, window, [&](Window& w, App& app) {
      page->update(app, [&](Files& files, Context<Files>& c) {
        f(files, w, c);
        c.notify();
      });
    });
  }
};

// The listings of the fully expanded tree.
desktop::files::FolderListings view_bench_listings(desktop::files::PathSet& expanded) {
  desktop::files::FolderListings children;
  std::vector<fs::Entry>& top = children[std::filesystem::path()];
  char name[64];
  for (std::size_t f = 0; f < k_folders; ++f) {
    const std::filesystem::path folder(view_bench_name(name, sizeof name, "module-%03zu", f));
    top.push_back(fs::Entry{folder, folder.native(), true, false});
    expanded.insert(folder);
    std::vector<fs::Entry>& inner = children[folder];
    for (std::size_t i = 0; i < k_files_per_folder; ++i) {
      const std::string file = view_bench_name(name, sizeof name, "source-file-%03zu.cpp", i);
      inner.push_back(fs::Entry{folder / file, file, false, false});
    }
  }
  return children;
}

// Where the pointer rests over the list, as under a user's wheel.
constexpr Point<Pixels> k_bench_inside{px(120), px(300)};

// The pointer moves there, so that the wheel's events reach the list.
void view_bench_hover(testing::TestAppContext& cx, AnyWindowHandle window) {
  testing::in_window(cx, window, [&](Window& w, App& app) {
    static_cast<void>(w.dispatch_event(PlatformInput(MouseMoveEvent{k_bench_inside, std::nullopt, {}}), app));
  });
  testing::draw_frame(cx, window, true);
}

// One notch over the list (three rows, given as pixels so that it lands in
// this frame rather than glide over the next ones), down or up as
// `direction` says, turned back at either end; then one whole frame.
void view_bench_notch(testing::TestAppContext& cx, AnyWindowHandle window, const UniformListScrollHandle& handle,
                      float& direction) {
  testing::in_window(cx, window, [&](Window& w, App& app) {
    const ScrollWheelEvent notch{k_bench_inside, ScrollDelta::pixels({px(0), px(84 * direction)}), {}, {}};
    static_cast<void>(w.dispatch_event(PlatformInput(notch), app));
  });
  testing::draw_frame(cx, window, true);
  const float y = handle.offset().y.value();
  if (y >= 0)
    direction = -1;
  else if (-y >= handle.max_offset().y.value() - 1)
    direction = 1;
}

void BM_ScrollTree(benchmark::State& state) {
  PageBench bench;
  bench.act([](Files& files, Window&, Context<Files>&) {
    files.expanded.clear();
    files.children = view_bench_listings(files.expanded);
    files.rebuild();
  });
  testing::draw_frame(bench.cx, bench.window, true);
  const std::size_t rows = bench.cx.update([&](App& app) { return bench.page->read(app).rows.size(); });
  if (rows != k_folders * (k_files_per_folder + 1))
    std::abort();
  const UniformListScrollHandle handle = bench.cx.update([&](App& app) { return bench.page->read(app).tree_scroll; });
  view_bench_hover(bench.cx, bench.window);
  float direction = -1;
  std::size_t moved = 0;
  for (auto _ : state) {
    const float before = handle.offset().y.value();
    view_bench_notch(bench.cx, bench.window, handle, direction);
    moved += handle.offset().y.value() != before;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
}

// The baseline: the same labels as 28-high rows of a bare uniform list, as
// wide and as high as the tree's list and where it sits.
struct PlainTree {
  UniformListScrollHandle handle;
  std::shared_ptr<const std::vector<std::string>> labels;
  Div render(Window&, Context<PlainTree>&) {
    UniformList list = uniform_list(ElementId(SharedString::from_static("plain-tree")), labels->size(),
                                    [labels = labels](std::size_t start, std::size_t end, Window&, App&) {
                                      std::vector<AnyElement> rows;
                                      for (std::size_t n = start; n < end; ++n) {
                                        Div row = div().child(SharedString((*labels)[n]));
                                        row.style().size.height = Length(px(28));
                                        rows.push_back(into_any_element(std::move(row)));
                                      }
                                      return rows;
                                    });
    list.style().size = SizeRefinement<Length>{Length(px(k_list_width)), Length(px(k_window_height - k_list_top - 30))};
    list = auto(std::move(list)).track_scroll(handle);
    Div frame = div();
    frame.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    frame.style().padding.top = DefiniteLength(px(k_list_top));
    frame.style().padding.left = DefiniteLength(px(6));
    return std::move(frame).child(std::move(list));
  }
};

void BM_ScrollPlainList(benchmark::State& state) {
  desktop::files::PathSet expanded;
  const std::vector<desktop::files::Row> rows = desktop::files::build_rows(view_bench_listings(expanded), expanded);
  auto labels = std::make_shared<std::vector<std::string>>();
  for (const desktop::files::Row& row : rows)
    labels->push_back(row.label);
  testing::TestAppContext cx;
  std::optional<UniformListScrollHandle> handle;
  const AnyWindowHandle window = testing::open_view<PlainTree>(
      cx,
      [&](Context<PlainTree>&) {
        PlainTree made;
        made.labels = labels;
        handle = made.handle;
        return made;
      },
      {px(k_window_width), px(k_window_height)});
  cx.update([&](App& app) { view_bench_look(app); });
  testing::draw_frame(cx, window, true);
  view_bench_hover(cx, window);
  float direction = -1;
  std::size_t moved = 0;
  for (auto _ : state) {
    const float before = handle->offset().y.value();
    view_bench_notch(cx, window, *handle, direction);
    moved += handle->offset().y.value() != before;
  }
  state.counters["moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
  testing::in_window(cx, window, [](Window& w, App&) { w.remove_window(); });
  cx.run_until_parked();
}

// The index both typing runs search.
std::shared_ptr<const std::vector<fs::SearchFile>> view_bench_index() {
  static const std::shared_ptr<const std::vector<fs::SearchFile>> files = [] {
    auto made = std::make_shared<std::vector<fs::SearchFile>>();
    made->reserve(k_modules * k_parts * k_leaves);
    char name[96];
    for (std::size_t m = 0; m < k_modules; ++m)
      for (std::size_t p = 0; p < k_parts; ++p)
        for (std::size_t l = 0; l < k_leaves; ++l) {
          std::snprintf(name, sizeof name, "services/module-%03zu/part-%02zu/handler_%03zu.cpp", m, p, l);
          made->push_back(fs::SearchFile::make(name));
        }
    std::sort(made->begin(), made->end(), fs::index_order);
    return std::shared_ptr<const std::vector<fs::SearchFile>>(std::move(made));
  }();
  return files;
}

// What the user types, key after key: a query that narrows, then starts
// again.
const std::vector<std::string>& view_bench_keys() {
  static const std::vector<std::string> keys = [] {
    const std::string word = "mod12/part07/hand";
    std::vector<std::string> typed;
    for (std::size_t n = 1; n <= word.size(); ++n)
      typed.push_back(word.substr(0, n));
    return typed;
  }();
  return keys;
}

void BM_TypeInPalette(benchmark::State& state) {
  PageBench bench;
  const std::shared_ptr<const std::vector<fs::SearchFile>> files = view_bench_index();
  bench.act([&](Files& page, Window& w, Context<Files>& c) {
    page.index_files = files;
    page.open_palette(desktop::files::SearchMode::FileNames, w, c);
  });
  bench.cx.run_until_parked();
  testing::draw_frame(bench.cx, bench.window, true);
  const std::vector<std::string>& keys = view_bench_keys();
  std::size_t at = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string& query = keys[at++ % keys.size()];
    testing::in_window(bench.cx, bench.window, [&](Window& w, App& app) {
      bench.page->read(app).search_input.update(app, [&](desktop::files::QueryState& q, Context<desktop::files::QueryState>& qcx) {
        q.replace_text(query, w, qcx);
      });
    });
    bench.cx.run_until_parked();
    testing::draw_frame(bench.cx, bench.window, true);
    found = bench.cx.update([&](App& app) { return bench.page->read(app).file_results.size(); });
  }
  state.counters["files"] = static_cast<double>(files->size());
  state.counters["results"] = static_cast<double>(found);
}

void BM_NameSearch(benchmark::State& state) {
  const std::shared_ptr<const std::vector<fs::SearchFile>> files = view_bench_index();
  const std::vector<std::string>& keys = view_bench_keys();
  const std::atomic<bool> cancel{false};
  std::size_t at = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(fs::search(*files, keys[at++ % keys.size()], cancel));
}

}  // namespace

BENCHMARK(BM_ScrollTree)->Name("scroll/tree")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollPlainList)->Name("scroll/plain-list")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeInPalette)->Name("type/palette-frame")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameSearch)->Name("type/name-search")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("a notch of the 100,000-row tree / a notch of a bare list (aim within 1.5x)", "scroll/tree",
                 "scroll/plain-list")
      .difference("a key's frame with its search - the search alone (aim at most 16 ms)", "type/palette-frame",
                  "type/name-search")
      .ratio("a key's frame with its search / the search alone", "type/palette-frame", "type/name-search");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(desktop::bench::scratch_folder("files-view-bench"), ignored);
  return 0;
}
