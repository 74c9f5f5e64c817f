// The gallery view "files": the Files page framed on the outer surface as
// the window shows it, driven into its state by a task that waits for each
// step (a listing, a read, a save, a search) to land before the next.
#include "files_view.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/files/tree.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/highlighter/input_adapter.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

using files::Files;
using FilesCx = Context<Files>;

// Parent folders are made first, so a path such as "src/util/strings.cpp" can be written into an
// empty folder. The stream replaces a file that exists and writes the bytes as given. Failures are
// not reported to the caller.
void files_write(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The page on the outer surface, as the window's body shows a page, with
// the window's file commands.
struct FilesFrame {
  Entity<Files> page;

  Div render(Window&, Context<FilesFrame>& cx) {
    App& app = cx.app();
    // A default palette stands in when no theme has been set, so the frame can draw without one.
    const tavrolith_ui::theme::Palette palette = app.has_global<tavrolith_ui::theme::Palette>()
                                                     ? app.global<tavrolith_ui::theme::Palette>()
                                                     : tavrolith_ui::theme::Palette{};
    // Wraps a page operation as an action handler. The handler keeps its own copies of the page
    // handle and of `act`, because it runs long after this render has returned. The action itself
    // is ignored.
    const auto step = [shown = page](auto act) {
      return [shown, act](const auto&, Window& window, App& app) {
        shown.update(app, [&](Files& files, FilesCx& fcx) { act(files, window, fcx); });
      };
    };
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .display(Display::Flex)
        .background(Fill(palette.on_outer().outer))
        .key_context(KeyContext::parse("Tavrolith"))
        .on_action<commands::FindFile>(step([](Files& f, Window& w, FilesCx& c) { f.open_palette(files::SearchMode::FileNames, w, c); }))
        .on_action<commands::FindText>(step([](Files& f, Window& w, FilesCx& c) { f.open_palette(files::SearchMode::Text, w, c); }))
        .on_action<commands::SaveFile>(step([](Files& f, Window&, FilesCx& c) { f.save_current(c); }))
        .on_action<commands::CloseFile>(step([](Files& f, Window& w, FilesCx& c) {
          // Without a document shown there is no path to dereference, and the key does nothing.
          if (f.active_path)
            f.close_document(*f.active_path, w, c);
        }))
        .on_action<commands::RefreshFiles>(step([](Files& f, Window& w, FilesCx& c) { f.reload(w, c); }))
        .child(AnyView(page));
  }
};

// Nothing of the page is still on its way: listings, the index, a read, a
// save or a search.
bool files_idle(const Files& page) {
  // Saves are tracked per document, so one still running in a document that is not shown keeps the
  // page busy as well.
  bool saving = false;
  for (const files::Document& document : page.documents)
    saving = saving || document.saving;
  return page.in_flight == 0 && page.load_queue.empty() && !page.indexing && !page.loading_file && !page.searching &&
         !saving && !page.rows_task;
}

// Whether the editor shown still has its syntax colours on their way: a
// parse scheduled or running.
bool files_highlighting(const Files& page, App& app) {
  if (!page.editor)
    return false;
  const fendrel_base::input::CodeEditorLayout* code = page.editor->read(app).layout_mode().code_editor();
  // An editor whose layout is not the code editor's has no highlighter to wait for.
  if (code == nullptr)
    return false;
  auto slot = code->highlighter->borrow();
  // The cast gives null for an empty slot or another kind of highlighter, and both count as
  // nothing pending. `slot` has to stay in scope while `adapter` is used.
  const auto* adapter = dynamic_cast<const fendrel_component::highlighter::TreeSitterInputHighlighter*>(slot->get());
  return adapter != nullptr && adapter->parse_pending();
}

// Turns until the page is idle (or gone), for at most 20 seconds.
Task<void> files_settle(const WeakEntity<Files>& weak, const AsyncWindowContext& async) {
  // 4000 turns of 5 ms make up the 20 seconds. Running out is not reported: the task ends as usual
  // and the caller's next step is taken on a page that is still busy.
  for (int turn = 0; turn < 4000; ++turn) {
    // Starts as true because the callback does not run once the page is gone; the value then stays
    // and ends the wait.
    bool done = true;
    static_cast<void>(async.app().update_entity(weak, [&](Files& page, FilesCx&) { done = files_idle(page); }));
    if (done)
      co_return;
    // Waiting on a timer gives the thread back, so the page's own tasks can land between two
    // looks.
    Task<void> wait = async.app().background_executor().timer(std::chrono::milliseconds(5));
    co_await std::move(wait);
  }
}

// One step as the user would take it, then its work is waited for.
template <class F>
Task<void> files_step(const WeakEntity<Files>& weak, const AsyncWindowContext& async, F f) {
  // `f` has finished when this call returns, so it may capture the caller's locals by reference.
  // `weak` and `async` are references that are still used after a suspension: the caller must keep
  // both alive until the task ends, as files_drive does with its own parameters.
  static_cast<void>(async.app().update_in(weak, [&](Files& page, Window& window, FilesCx& cx) { f(page, window, cx); }));
  Task<void> settle = files_settle(weak, async);
  co_await std::move(settle);
}

// Text goes into the editor now shown, with no range given, so the place is the editor's choice. A
// page without an editor is left as it is.
void files_type(Files& page, std::string_view text, Window& window, App& app) {
  if (!page.editor)
    return;
  page.editor->update(app, [&](files::EditorState& editor, Context<files::EditorState>& ecx) {
    editor.replace_text_in_range(std::nullopt, text, window, ecx);
  });
}

// Fills the page's own search input, which exists whether or not the palette is open; files_drive
// relies on that and sets the query before opening it.
void files_query(Files& page, std::string_view text, Window& window, App& app) {
  page.search_input.update(app, [&](files::QueryState& query, Context<files::QueryState>& qcx) {
    query.replace_text(text, window, qcx);
  });
}

void files_toggle(Files& page, std::string_view path, FilesCx& cx) {
  // Only rows already listed can be found: "src/util" has none until "src" was opened and its
  // listing landed. A path without a row is passed over silently.
  for (const files::Row& row : page.rows)
    if (row.entry.path == std::filesystem::path(path)) {
      // The copy stays valid whatever the toggle does to `page.rows`, and the return leaves the
      // loop before its iterator could be used again.
      files::Row copy = row;
      page.toggle(std::move(copy), cx);
      return;
    }
}

// The index footer of an idle page with the fixed time in place of the
// walk's, so that a picture does not depend on the machine's speed; the
// truncated state adds the limit's words.
void files_fixed_index_time(Files& page, bool truncated, FilesCx& cx) {
  constexpr std::string_view separator = " · ";
  std::string& status = page.index_status;
  // The time is taken to be the part between the first and the second separator. A status without
  // a separator keeps its text.
  const std::size_t start = status.find(separator);
  if (start != std::string::npos) {
    const std::size_t from = start + separator.size();
    // With no second separator find() gives npos, which min() turns into the end of the text. "9
    // files · 87 ms" thus becomes "9 files · 12 ms", and anything after a second separator is
    // kept.
    const std::size_t end = std::min(status.find(separator, from), status.size());
    status.replace(from, end - from, std::to_string(k_files_sample_index_ms) + " ms");
  }
  // This is appended on each call, unlike the time, which is replaced; a truncated page must
  // therefore be passed here once only.
  if (truncated)
    status += " · index limited to 250,000 files";
  cx.notify();
}

// Brings the page into the state named by the sample, one settled step after the other. The
// parameters are values because they have to live in the coroutine's frame across its suspensions;
// `state` refers into that frame's `sample`. A state without a branch below ends after the footer
// is set.
Task<void> files_drive(WeakEntity<Files> weak, AsyncWindowContext async, FilesSample sample) {
  const std::string& state = sample.state;
  // The first listing and the index have to be in before the footer is rewritten, or the page
  // would put its measured time back, and before any row can be toggled.
  Task<void> first = files_settle(weak, async);
  co_await std::move(first);
  static_cast<void>(async.app().update_entity(
      weak, [&](Files& page, FilesCx& cx) { files_fixed_index_time(page, state == "truncated", cx); }));
  // The steps below name paths of the sample project, so a folder given from outside is only
  // listed.
  if (sample.data)
    co_return;
  if (state == "tree" || state == "truncated") {
    // Two steps rather than one: the row of "src/util" appears only when the listing of "src" has
    // landed, which files_step waits for.
    Task<void> src = files_step(weak, async, [](Files& page, Window&, FilesCx& cx) { files_toggle(page, "src", cx); });
    co_await std::move(src);
    Task<void> util =
        files_step(weak, async, [](Files& page, Window&, FilesCx& cx) { files_toggle(page, "src/util", cx); });
    co_await std::move(util);
    // Sets the selection directly and starts no work, so there is nothing to settle afterwards.
    static_cast<void>(async.app().update_entity(weak, [](Files& page, FilesCx& cx) {
      page.selected = std::filesystem::path("src/main.cpp");
      cx.notify();
    }));
  } else if (state == "documents") {
    Task<void> readme =
        files_step(weak, async, [](Files& page, Window& w, FilesCx& cx) { page.open_file("README.md", w, cx); });
    co_await std::move(readme);
    Task<void> main =
        files_step(weak, async, [](Files& page, Window& w, FilesCx& cx) { page.open_file("src/main.cpp", w, cx); });
    co_await std::move(main);
    // Goes into "src/main.cpp", the document opened last, and is not saved, so the picture has one
    // edited document and one untouched.
    Task<void> typed = files_step(weak, async, [](Files& page, Window& w, FilesCx& cx) {
      files_type(page, "// Started by the service manager.\n", w, cx.app());
    });
    co_await std::move(typed);
  } else if (state == "ignored") {
    // "build" is the folder that the sample's ".gitignore" excludes.
    static_cast<void>(async.app().update_entity(weak, [](Files& page, FilesCx& cx) {
      page.selected = std::filesystem::path("build");
      cx.notify();
    }));
  } else if (state == "unreadable") {
    // The folder turns into a file once the tree listed it: opening it
    // then fails as a folder that cannot be read would.
    static_cast<void>(async.app().update_entity(weak, [](Files& page, FilesCx&) {
      // The folder has to go first, since a file cannot be created under the name of an existing
      // folder.
      std::error_code ignored;
      std::filesystem::remove_all(page.root / "private", ignored);
      files_write(page.root / "private", "not a folder\n");
    }));
    Task<void> open =
        files_step(weak, async, [](Files& page, Window&, FilesCx& cx) { files_toggle(page, "private", cx); });
    co_await std::move(open);
  } else if (state == "binary") {
    Task<void> open =
        files_step(weak, async, [](Files& page, Window& w, FilesCx& cx) { page.open_file("assets/logo.png", w, cx); });
    co_await std::move(open);
  } else if (state == "save-error") {
    // The file is read before it changes on disk, so that the page holds the older content when it
    // comes to save.
    Task<void> open =
        files_step(weak, async, [](Files& page, Window& w, FilesCx& cx) { page.open_file("src/server.h", w, cx); });
    co_await std::move(open);
    // Someone else writes the file meanwhile: the save refuses to overwrite
    // it.
    Task<void> typed = files_step(weak, async, [](Files& page, Window& w, FilesCx& cx) {
      files_type(page, "// Listens on the port of ORBIT_PORT.\n", w, cx.app());
    });
    co_await std::move(typed);
    // The foreign write and the save share one step, so the page gets no turn in between to notice
    // the change and reload.
    Task<void> save = files_step(weak, async, [](Files& page, Window&, FilesCx& cx) {
      files_write(page.root / "src/server.h", "#pragma once\n// Changed by another program.\n");
      page.save_current(cx);
    });
    co_await std::move(save);
  } else if (state.starts_with("palette-")) {
    // The lambda may capture `state` by reference because files_step runs it while this coroutine
    // is waiting and its frame is alive.
    Task<void> open = files_step(weak, async, [&](Files& page, Window& w, FilesCx& cx) {
      if (state == "palette-error")
        page.use_regex = true;
      // Query and regex switch are set before the palette opens. "ser" is part of the file name
      // "server.h", "port" occurs in several sample files, and "(port" has an unclosed group,
      // which makes it invalid as a regular expression.
      files_query(page, state == "palette-files" ? "ser" : state == "palette-text" ? "port" : "(port", w, cx.app());
      page.open_palette(state == "palette-files" ? files::SearchMode::FileNames : files::SearchMode::Text, w, cx);
    });
    co_await std::move(open);
  }
}

// The drive, then `driven` set (the arguments are the coroutine's own: the
// lambda that starts it does not outlive its first suspension).
Task<void> files_drive_to_end(WeakEntity<Files> weak, AsyncWindowContext async, FilesSample sample,
                              std::shared_ptr<bool> driven) {
  // files_drive also returns normally when the page is gone or a wait ran out, so `driven` becomes
  // true in those cases too and `working` does not stay true because of it.
  Task<void> drive = files_drive(std::move(weak), std::move(async), std::move(sample));
  co_await std::move(drive);
  *driven = true;
}

}  // namespace

void write_files_sample(const std::filesystem::path& folder) {
  // "build/" covers the two files under "build" and "*.log" covers "debug.log"; both are written
  // below so that there is something to ignore.
  files_write(folder / ".gitignore", "build/\n*.log\n");
  files_write(folder / "README.md",
              "# Orbit\n\nA small service that answers status requests on one port.\n\n"
              "Build it with CMake and run `orbit --port 8080`.\n");
  files_write(folder / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\nproject(orbit CXX)\n"
              "add_executable(orbit src/main.cpp src/util/strings.cpp)\n");
  files_write(folder / "package.json", "{\n  \"name\": \"orbit-docs\",\n  \"private\": true\n}\n");
  files_write(folder / "src/main.cpp",
              "#include <cstdio>\n#include <cstdlib>\n\n#include \"server.h\"\n#include \"util/strings.h\"\n\n"
              "int main(int argc, char** argv) {\n  const int port = argc > 2 ? std::atoi(argv[2]) : 8080;\n"
              "  std::printf(\"orbit listening on port %d\\n\", port);\n  return orbit::serve(port);\n}\n");
  files_write(folder / "src/server.h",
              "#pragma once\n\nnamespace orbit {\n\n// Answers status requests on `port` until stopped.\n"
              "int serve(int port);\n\n}  // namespace orbit\n");
  files_write(folder / "src/util/strings.cpp",
              "#include \"util/strings.h\"\n\nnamespace orbit {\n\nstd::string trim(std::string_view text) {\n"
              "  while (!text.empty() && text.front() == ' ')\n    text.remove_prefix(1);\n"
              "  return std::string(text);\n}\n\n}  // namespace orbit\n");
  files_write(folder / "src/util/strings.h",
              "#pragma once\n\n#include <string>\n#include <string_view>\n\nnamespace orbit {\n"
              "std::string trim(std::string_view text);\n}\n");
  files_write(folder / "docs/guide.md", "# Guide\n\nSet ORBIT_PORT to choose the port.\n");
  // The length is given because the literal holds NUL bytes, and a string made from the bare
  // pointer would end at the first one. 8 signature bytes, 4 more and "IHDR" make 16.
  files_write(folder / "assets/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the escape. 1 + 3 + 2 bytes make 6.
  files_write(folder / "build/orbit.o", std::string("\x7f" "ELF\0\0", 6));
  files_write(folder / "build/cache.txt", "CMAKE_BUILD_TYPE=Debug\n");
  files_write(folder / "debug.log", "started on port 8080\n");
  // Gives the tree a "private" folder to list, which the "unreadable" state later swaps for a
  // file.
  files_write(folder / "private/notes.txt", "keys\n");
}

std::shared_ptr<const std::vector<EntityId>> hold_index_times(std::function<std::vector<Entity<Files>>(App&)> pages,
                                                              App& app) {
  // Shared by the task, which appends, and the caller, who sees the list grow through a const
  // view.
  auto held = std::make_shared<std::vector<EntityId>>();
  app.spawn([pages = std::move(pages), held](AsyncApp& async) -> Task<void> {
       std::vector<EntityId>& fixed = *held;
       for (int turn = 0; turn < 4000; ++turn) {
         bool waiting = false;
         const auto watched = async.update([&](App& app) {
           // The pages are asked for anew on each turn because they may be made later. With A idle
           // and B still indexing, A is fixed now and B keeps the loop going. Until a first page
           // has been fixed the loop goes on; once one is fixed and none is waiting it ends, and
           // pages made afterwards are not watched.
           for (const Entity<Files>& page : pages(app)) {
             if (std::find(fixed.begin(), fixed.end(), page.entity_id()) != fixed.end())
               continue;
             if (!files_idle(page.read(app))) {
               waiting = true;
               continue;
             }
             page.update(app, [](Files& files, FilesCx& cx) { files_fixed_index_time(files, false, cx); });
             fixed.push_back(page.entity_id());
           }
         });
         // Once the application is gone there is nothing left to watch.
         if (!watched || (!waiting && !fixed.empty()))
           co_return;
         Task<void> wait = async.background_executor().timer(std::chrono::milliseconds(5));
         co_await std::move(wait);
       }
     }).detach();
  return held;
}

FilesHost make_files_view(const FilesSample& sample, Window& window, App& app) {
  const auto& names = app.action_registry().builders_by_name();
  // Registered only when missing, so that a second view in the same application does not register
  // the actions again.
  if (names.find(commands::FindFile::k_name) == names.end())
    app.register_actions(&commands::register_actions);
  commands::shortcuts::bind({}, app);
  std::filesystem::path root;
  if (sample.data) {
    root = *sample.data;
  } else {
    root = sample.scratch / "orbit";
    std::error_code ignored;
    // Clears what an earlier run left, such as the "private" file of the "unreadable" state, which
    // would stand in the way of writing "private/notes.txt". Only "orbit" inside the scratch
    // folder is removed; a folder given as `data` is not touched here.
    std::filesystem::remove_all(root, ignored);
    write_files_sample(root);
  }
  Entity<Files> page = app.new_entity<Files>([&](FilesCx& cx) { return Files::make(root, window, cx); });
  // Set once the drive has taken its last step (or the page is gone).
  auto driven = std::make_shared<bool>(false);
  page.update(app, [&](Files&, FilesCx& cx) {
    // This lambda is no coroutine: it moves its captures into the parameters of
    // files_drive_to_end, whose frame then owns them. It is `mutable` so that they can be moved
    // out.
    cx.spawn_in(window, [sample, driven](WeakEntity<Files> weak, AsyncWindowContext async) mutable -> Task<void> {
        return files_drive_to_end(std::move(weak), std::move(async), std::move(sample), std::move(driven));
      }).detach();
  });
  // Holds the page weakly, so that asking does not keep it alive; a page that is gone counts as
  // finished. `driven` is needed besides files_idle because the page is also idle for a moment
  // between two steps.
  auto working = [driven, shown = page.downgrade()](App& app) {
    const std::optional<Entity<Files>> page = shown.upgrade();
    return page && (!*driven || !files_idle(page->read(app)) || files_highlighting(page->read(app), app));
  };
  Entity<FilesFrame> frame = app.new_entity<FilesFrame>([&](Context<FilesFrame>&) { return FilesFrame{page}; });
  AnyView framed(std::move(frame));
  AnyView root_view(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(framed), window, cx);
  }));
  return FilesHost{std::move(root_view), page, std::move(working)};
}

}  // namespace desktop::gallery
