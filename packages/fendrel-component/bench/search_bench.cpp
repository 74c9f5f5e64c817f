// Find and replace and the searchable list on the test platform, each
// against a baseline measured in the same run:
// - a six-letter query typed one key at a time into the find panel of a
//   100,000-line code editor (the query sent and one frame per key) against
//   a plain memmem count of every prefix over the same bytes;
// - replace-all of 10,000 matches through the panel against the input's own
//   replace-all of the same matches;
// - Down through the gallery's 10,000-row list, one frame each, against a
//   bare virtual list of the same rows whose selection moves the same way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "fendrel_component/init.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/input/overlay.h"
#include "fendrel_component/input/search.h"
#include "list_view.h"

namespace {

using namespace fendrel;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using fendrel_base::input::SearchRequest;
namespace input = fendrel_component::input;
using Editor = InputBaseState<EditorMode>;
using Panel = input::search::SearchPanel<EditorMode>;
using Field = InputBaseState<InputMode>;

// Every generated line holds "sample" once and has no other "s", so each prefix of the query, from
// "s" to "sample", matches once per line: 100,000 matches after every key.
constexpr std::size_t k_typing_lines = 100'000;
// Used as the line count of the replace-all editor, which gives that many matches because each
// line holds one.
constexpr std::size_t k_replace_matches = 10'000;
constexpr std::size_t k_list_rows = 10'000;
constexpr std::string_view k_query = "sample";

std::string search_bench_text(std::size_t lines) {
  std::string text;
  text.reserve(lines * 32);
  for (std::size_t line = 0; line < lines; ++line)
    text += fmt::format("let sample_{} = {} + 1;\n", line, line % 97);
  return text;
}

// A test window whose content `build` draws, under the base window root.
struct SearchBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  // Shared with the view made in the constructor, so a benchmark can set the content after the
  // window is open: the view calls whatever function is stored here at each draw.
  std::shared_ptr<std::function<AnyElement(Window&, App&)>> build =
      std::make_shared<std::function<AnyElement(Window&, App&)>>();

  SearchBenchWindow() {
    cx.update([](App& app) { fendrel_component::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(900), px(700)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& window, App& app) {
        Entity<fendrel::testing::Tree> content =
            app.new_entity<fendrel::testing::Tree>([&](Context<fendrel::testing::Tree>&) {
              // The view takes its own copy of the shared pointer rather than `this`, so the
              // function it calls lives as long as the view does.
              return fendrel::testing::Tree{[build = build](Window& w, App& a) {
                // The stored function is empty until a benchmark assigns one, and calling an empty
                // std::function throws, so an empty div is drawn instead.
                return *build ? (*build)(w, a) : into_any_element(div());
              }};
            });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), window, rcx);
        }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
  }

  // `decltype(auto)` passes on exactly what the fixture returns, so callers can use this for an
  // entity, as the editor does, or for nothing at all.
  template <class F>
  decltype(auto) in_window(F&& f) {
    return fendrel::testing::in_window(cx, handle, std::forward<F>(f));
  }

  // One frame as the benchmarks time it: move the clock by a sixtieth of a second, redraw, then
  // run the tasks that are ready. Because the tasks run here, work a frame sets off counts towards
  // that frame and does not spill into the next one.
  void frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        // Called ahead of every draw, so a frame does not rely on the benchmark body having asked
        // for a redraw.
        window.refresh();
        // The draw returns a token for the arena clearing still owed. It is consumed here, right
        // after the draw, before the window update ends.
        ArenaClearNeeded clear = window.draw(app);
        std::move(clear).clear(app);
      }));
    });
    cx.run_until_parked();
  }
};

// A drawn code editor of `lines` lines with its find panel open.
struct SearchBenchEditor {
  // Declared first and so destroyed last: the entity handles below are released while the app
  // context they belong to still exists.
  SearchBenchWindow window;
  // Both optionals are filled in the constructor body, because making the entities needs the open
  // window. After that they are dereferenced without a check.
  std::optional<Entity<Editor>> editor;
  std::optional<Entity<Panel>> panel;

  explicit SearchBenchEditor(std::size_t lines) {
    const std::string text = search_bench_text(lines);
    editor = window.in_window([&](Window& w, App& app) {
      Entity<Editor> made = app.new_entity<Editor>([&](Context<Editor>& ecx) { return Editor::make(w, ecx); });
      // The text is set before the cursor is put at 0, so the search opens with the cursor at the
      // start of the document. Searching and replacing are both enabled before open_search.
      made.update(app, [&](Editor& s, Context<Editor>& ecx) {
        s.set_value(std::string_view(text), w, ecx);
        s.set_cursor_to(0);
        s.set_searchable(true, ecx);
        s.set_replace_enabled(true, ecx);
        s.focus(w, app);
        s.open_search(SearchRequest::Find, ecx);
      });
      return made;
    });
    *window.build = [e = *editor](Window&, App&) {
      return into_any_element(input::Input(input::TextInputState(e)).height(px(600)));
    };
    // The input is drawn before the panel is looked up, because the lookup uses `at` and needs the
    // registry to hold an entry for this editor by then.
    for (int warm = 0; warm < 3; ++warm)
      window.frame();
    panel = window.cx.update([&](App& app) {
      return app.global<input::overlay::InputOverlayRegistry<EditorMode>>().hosts.at(editor->entity_id()).host.search_panel;
    });
  }

  // The query field's text as a user's key leaves it: a change event, so
  // the panel sends the query at once.
  void type_query(std::string_view text) {
    // Selecting everything first makes the new text replace the old query instead of being added
    // to it. Callers therefore pass the whole prefix each time, "sam" after "sa", and an empty
    // string clears the field.
    window.in_window([&](Window& w, App& app) {
      const Entity<Field> field = panel->read(app).query_input();
      field.update(app, [&](Field& f, Context<Field>& fcx) {
        f.on_action_select_all(w, fcx);
        f.replace_text(text, w, fcx);
      });
    });
  }
};

// One iteration is the whole query: six changes of the field with a frame after each. The reported
// time is for all six keys, not for one.
void typing_through_the_panel(benchmark::State& state) {
  SearchBenchEditor bench(k_typing_lines);
  std::size_t matches = 0;
  for (auto _ : state) {
    for (std::size_t n = 1; n <= k_query.size(); ++n) {
      bench.type_query(k_query.substr(0, n));
      bench.window.frame();
    }
    // Read after the last frame, so this is the count for the full query. It can be compared with
    // the counter of typing_memmem over the same text.
    matches = bench.window.cx.update([&](App& app) { return bench.panel->read(app).session().matcher().matches()->size(); });
    // The query is cleared and drawn with the timer stopped, so the next iteration's "s" starts
    // from an empty field, as the first one did.
    state.PauseTiming();
    bench.type_query("");
    bench.window.frame();
    state.ResumeTiming();
  }
  state.counters["matches"] = static_cast<double>(matches);
}

// Scans the whole text once per prefix, six passes per iteration, to mirror the six keys of the
// panel run. The text is built before the loop and is not timed.
void typing_memmem(benchmark::State& state) {
  const std::string text = search_bench_text(k_typing_lines);
  std::size_t matches = 0;
  for (auto _ : state) {
    for (std::size_t n = 1; n <= k_query.size(); ++n) {
      // Starting over for each prefix means the counter reports the matches of the last one,
      // "sample", and not a sum over all six.
      matches = 0;
      const char* at = text.data();
      const char* end = text.data() + text.size();
      while (at < end) {
        // The needle is the first n bytes of the query, passed by length, so no prefix string is
        // built.
        const void* found = ::memmem(at, static_cast<std::size_t>(end - at), k_query.data(), n);
        if (found == nullptr)
          break;
        ++matches;
        // The search goes on after the end of the match, so matches never overlap. `found` lies
        // inside the text, so `at` can reach `end` but not pass it.
        at = static_cast<const char*>(found) + n;
      }
      // Inside the prefix loop, so the counts of the shorter prefixes are not optimised away when
      // the next pass resets them.
      benchmark::DoNotOptimize(matches);
    }
  }
  state.counters["matches"] = static_cast<double>(matches);
}

// Both replace-all benchmarks share this body and its setup, including the open panel. Only the
// call inside the timed part differs, so the ratio shows what going through the panel adds.
void replace_all_run(benchmark::State& state, bool through_panel) {
  SearchBenchEditor bench(k_replace_matches);
  const std::string text = search_bench_text(k_replace_matches);
  bench.type_query(k_query);
  bench.window.frame();
  // The panel's replacement is typed in once, before the loop. It is the same "example" that the
  // bare path passes directly, so both make the same edit.
  bench.window.in_window([&](Window& w, App& app) {
    bench.panel->read(app).replace_input().update(
        app, [&](Field& f, Context<Field>& fcx) { f.set_value(std::string_view("example"), w, fcx); });
  });
  std::size_t replaced = 0;
  for (auto _ : state) {
    // A finished replacement leaves no "sample" in the text, so each iteration has to put the
    // original back. The query is set again and the matcher brought up to date here too, while the
    // timer is stopped.
    state.PauseTiming();
    bench.window.in_window([&](Window& w, App& app) {
      bench.editor->update(app, [&](Editor& s, Context<Editor>& ecx) {
        s.set_value(std::string_view(text), w, ecx);
        s.update_search_query(std::string(k_query), fendrel_base::input::CaseFolding::AsciiFolded, ecx);
        s.search().matcher().update(s.text());
      });
    });
    state.ResumeTiming();
    bench.window.in_window([&](Window& w, App& app) {
      if (through_panel) {
        bench.panel->update(app, [&](Panel& p, Context<Panel>& pcx) { p.replace_all(w, pcx); });
      } else {
        bench.editor->update(app, [&](Editor& s, Context<Editor>& ecx) {
          static_cast<void>(s.replace_all_search_matches("example", w, ecx));
        });
      }
    });
    state.PauseTiming();
    // This is the length of the text, not a number of replacements. "example" is one character
    // longer than "sample", so a complete run leaves the text 10,000 longer than it began, and
    // both variants should report the same value.
    replaced = bench.window.cx.update([&](App& app) { return bench.editor->read(app).text().len(); });
    state.ResumeTiming();
  }
  state.counters["length"] = static_cast<double>(replaced);
}

void replace_all_through_the_panel(benchmark::State& state) { replace_all_run(state, true); }
void replace_all_bare(benchmark::State& state) { replace_all_run(state, false); }

// Calls the list's select-next handler directly, so finding the handler for a key press is not
// part of the time. Each iteration moves the selection once and draws one frame.
void list_down(benchmark::State& state) {
  SearchBenchWindow window;
  const Entity<fendrel_component::gallery::GalleryList> list = window.in_window([&](Window& w, App& app) {
    return app.new_entity<fendrel_component::gallery::GalleryList>(
        [&](Context<fendrel_component::gallery::GalleryList>& lcx) {
          return fendrel_component::gallery::GalleryList::make(
              fendrel_component::gallery::ListViewDelegate(k_list_rows), w, lcx);
        });
  });
  *window.build = [list](Window&, App&) {
    Div box = div();
    // The same 400 by 600 area as the bare virtual list, so both show a viewport of equal size.
    box.style().size = SizeRefinement<Length>{Length(px(400)), Length(px(600))};
    box.push_child(into_any_element(fendrel_component::list::list::List<fendrel_component::gallery::ListViewDelegate>(list)));
    return into_any_element(std::move(box));
  };
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  for (auto _ : state) {
    window.in_window([&](Window& w, App& app) {
      list.update(app, [&](fendrel_component::gallery::GalleryList& l, Context<fendrel_component::gallery::GalleryList>& lcx) {
        l.on_action_select_next(fendrel_base::actions::SelectDown(), w, lcx);
      });
    });
    window.frame();
  }
}

// The same rows in a bare virtual list whose selected row moves down and
// is scrolled into view at each frame.
struct SearchBenchRows {
  fendrel_base::virtual_list::VirtualListScrollHandle scroll;
  // One size per row, filled in before the first render. Its length is what gives the list its row
  // count.
  fendrel_base::virtual_list::ItemSizes sizes;
  std::size_t selected = 0;

  fendrel_base::virtual_list::VirtualList render(Window&, Context<SearchBenchRows>& cx) {
    fendrel_base::virtual_list::VirtualList rows = fendrel_base::virtual_list::virtual_list(
        cx.entity(), ElementId::name(SharedString::from_static("rows")), fendrel_base::virtual_list::Axis::Vertical,
        sizes, [](SearchBenchRows& self, fendrel_base::virtual_list::ItemRange range, Window&, Context<SearchBenchRows>&) {
          std::vector<Div> out;
          out.reserve(range.size());
          // Only the rows of the requested range are built, not all 10,000. They are the gallery's
          // own items, so a row costs the same on both sides. Labels count from one: index 0 reads
          // "Item 1".
          for (std::size_t i = range.start; i < range.end; ++i) {
            Div row = std::move(fendrel_component::gallery::ListViewDelegate::Item{"Item " + std::to_string(i + 1)})
                          .selected(i == self.selected);
            out.push_back(std::move(row));
          }
          return out;
        });
    // Ties the list to the handle kept in this struct, so a scroll_to_item called between frames
    // reaches the list built by the next render.
    fendrel_base::virtual_list::VirtualList tracked = std::move(rows).track_scroll(scroll);
    return std::move(tracked).size(Size<Length>{Length(px(400)), Length(px(600))});
  }
};

void bare_virtual_list_down(benchmark::State& state) {
  SearchBenchWindow window;
  const Entity<SearchBenchRows> rows = window.cx.update([&](App& app) {
    return app.new_entity<SearchBenchRows>([&](Context<SearchBenchRows>&) {
      SearchBenchRows made;
      // 10,000 equal rows of 24 px make 240,000 px of content. The 600 px viewport holds 25 of
      // them.
      made.sizes = std::make_shared<const std::vector<Size<Pixels>>>(k_list_rows, Size<Pixels>{px(400), px(24)});
      return made;
    });
  });
  *window.build = [rows](Window&, App&) { return into_any_element(rows); };
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  for (auto _ : state) {
    window.cx.update([&](App& app) {
      rows.update(app, [&](SearchBenchRows& r, Context<SearchBenchRows>& rcx) {
        // Wraps from 9,999 to 0, so the index stays valid however many iterations run. The first
        // step selects index 1.
        r.selected = (r.selected + 1) % k_list_rows;
        r.scroll.scroll_to_item(r.selected, ItemScrollAlignment::Top);
        // The fields are changed directly, so the view has to be told that it needs to render
        // again.
        rcx.notify();
      });
    });
    window.frame();
  }
}

}  // namespace

// Each pair shares a prefix and ends in "/ours" or "/baseline". The ratios in main look the
// results up by these full names. Wall-clock time is used for all six.
BENCHMARK(typing_through_the_panel)->Name("search_typing/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(typing_memmem)->Name("search_typing/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(replace_all_through_the_panel)->Name("replace_all/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(replace_all_bare)->Name("replace_all/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(list_down)->Name("list_down/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bare_virtual_list_down)->Name("list_down/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Stops with 1 on an argument that Initialize did not recognise, before any editor or list is
  // built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // Each ratio names the measured benchmark first and its baseline second; swapping them would
  // turn the figure upside down. The aims are part of the printed labels only, and no code here
  // compares a result with them.
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "ms per six-letter query", "search_typing/baseline")
      .ratio("six keys into the find panel of a 100,000-line editor, a frame each, against memmem per key (aim: "
             "within 3)",
             "search_typing/ours", "search_typing/baseline")
      .ratio("replace-all of 10,000 matches through the panel against the input's own (aim: within 3)",
             "replace_all/ours", "replace_all/baseline")
      .ratio("Down through 10,000 list rows, a frame each, against a bare virtual list (aim: within 3)",
             "list_down/ours", "list_down/baseline");
  // The reporter has to be fully set up by now, since this runs the benchmarks and its result
  // becomes the exit code.
  return bench::run(reporter);
}
