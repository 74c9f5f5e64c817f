// The "inputs" view in a real SDL window under a private Xvfb, driven
// through XTest: typed text appears in a field; a right click shows Cut,
// Copy, Paste and Select All, and in the code editor Go to Definition and
// Show Code Actions first; text that another X client holds on the
// clipboard is pasted into the text area whose hook declines it and not
// into the one whose hook takes it, as the paste log tells; the clear button
// empties its field and keeps the focus; the mask toggle shows and hides the
// password.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "fendrel_component/menu/popup_menu.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/root/window_state.h"
#include "gallery_views.h"
#include "inputs_view.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// What the test reads of the window at one moment. Plain value.
struct InputsSeen {
  // Stays empty when the view gives no status.
  std::vector<InputsViewField> fields;
  // The labels of the open context menu, "-" for a separator.
  std::vector<std::string> menu;

  // Returns the first field with that label, or null if there is none. The pointer leads into
  // `fields`, so it holds only as long as this value lives and `fields` is not replaced.
  const InputsViewField* field(std::string_view label) const {
    for (const InputsViewField& f : fields)
      if (f.label == label)
        return &f;
    return nullptr;
  }
};

InputsSeen inputs_read(Window& window, App& app) {
  InputsSeen seen;
  if (std::optional<std::vector<InputsViewField>> fields = inputs_view_status(window, app))
    seen.fields = std::move(*fields);
  const auto overlay = root::WindowState::native_menu_overlay(window, app);
  // With no overlay, or no menu open in it, `menu` stays empty, so a menu that failed to open
  // shows up as a mismatch in the label comparison.
  if (overlay && app.read_entity(*overlay).open()) {
    const menu::popup_menu::PopupMenu& menu = app.read_entity(app.read_entity(*overlay).open()->menu);
    for (const auto& entry : menu.menu_items()) {
      // Anything that is not an item is written as "-", not separators alone.
      if (const auto* item = entry.as_item())
        seen.menu.emplace_back(item->label.view());
      else
        seen.menu.emplace_back("-");
    }
  }
  return seen;
}

// The temporary stream closes at the end of its statement, which puts the bytes on disk before
// xclip reads them. xclip then serves the text from a background process of its own, so the file
// can go as soon as the command returns. The process id in the name keeps parallel runs apart.
bool inputs_hold_clipboard(const std::string& text) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / fmt::format("inputs-clip-{}", ::getpid());
  std::ofstream(file, std::ios::binary) << text;
  const int status = std::system(fmt::format("xclip -selection clipboard -i '{}' >/dev/null 2>&1", file.string()).c_str());
  std::filesystem::remove(file);
  return status == 0;
}

// Standard error goes to a file while the value lives; `text` reads it.
class StderrCapture {
 public:
  // The swap is made on descriptor 2 itself, so it catches output written through `stderr` as well
  // as straight to the descriptor. The flush comes first so that text already buffered still goes
  // to the old target.
  StderrCapture() : m_path(std::filesystem::temp_directory_path() / fmt::format("inputs-log-{}", ::getpid())) {
    std::fflush(stderr);
    m_saved = ::dup(2);
    std::FILE* file = std::fopen(m_path.c_str(), "w");
    ::dup2(::fileno(file), 2);
    // Closes only the descriptor that `fopen` made; descriptor 2 is a duplicate and keeps the file
    // open.
    std::fclose(file);
  }
  ~StderrCapture() {
    restore();
    std::filesystem::remove(m_path);
  }
  // A negative `m_saved` means there is nothing left to restore. The test calls this before it
  // reads the log and the destructor calls it again, so the second call must do nothing.
  void restore() {
    if (m_saved < 0)
      return;
    // Must come before the descriptor is switched back, or buffered text would land on the real
    // standard error and be missing from the file.
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
  }
  std::string text() const {
    std::ifstream in(m_path);
    std::ostringstream read;
    read << in.rdbuf();
    return read.str();
  }

 private:
  std::filesystem::path m_path;
  int m_saved = -1;
};

TEST(InputsViewWindow, TypingMenusPastesTheClearButtonAndTheMaskThroughTheXServer) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  ASSERT_TRUE(inputs_hold_clipboard("FROM X\nsecond line"));
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  GalleryShell shell = component_gallery_shell();
  ASSERT_TRUE(*shell.parse_option("--paste-log", []() -> base::Result<std::string_view> { return ""; }));
  const GalleryView* view = shell.find_view("inputs");
  ASSERT_NE(view, nullptr);
  std::string failure;
  // One snapshot for each stage. The coroutine fills them by reference and the checks run after
  // the application has ended.
  InputsSeen start, typed, line_menu, code_menu, pasted, cleaned, shown, hidden;
  // Declared outside the run callback because the task has to outlive it: the callback returns
  // once the coroutine is spawned.
  std::optional<Task<void>> driving;
  StderrCapture log;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    if (!opened) {
      // The message is carried out of the callback and asserted after the run; quitting here lets
      // `run` return.
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    // The coroutine only acts and records. A fatal gtest assertion expands to a plain `return`,
    // which a coroutine may not contain.
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      // Both results are dropped: if the window could not be updated, `into` would keep its empty
      // default and the assertions after the run would fail.
      auto read = [&](InputsSeen& into) {
        static_cast<void>(async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            into = inputs_read(window, app);
          }));
        }));
      };
      auto key = [&](const char* name) {
        static_cast<void>(client->key(name, true));
        static_cast<void>(client->key(name, false));
      };
      // The modifier is held around the whole press and release of the other key, as a shortcut
      // needs.
      auto chord = [&](const char* modifier, const char* name) {
        static_cast<void>(client->key(modifier, true));
        key(name);
        static_cast<void>(client->key(modifier, false));
      };
      auto settle = [&]() -> Task<void> { co_await async.background_executor().timer(250ms); };
      // The pause after the move lets the window take in the new pointer position before the press
      // arrives; the longer one lets it react to the click before the next read.
      auto click = [&](int x, int y, int button) -> Task<void> {
        client->move_pointer(x, y);
        co_await async.background_executor().timer(80ms);
        client->button(button, true);
        client->button(button, false);
        co_await async.background_executor().timer(250ms);
      };
      // The cast drops the fraction: an origin of 20 and a width of 301 give 170.5, so x is 170.
      // The result goes to `move_pointer` without conversion.
      auto centre = [](const InputsViewField* f, int& x, int& y) {
        x = static_cast<int>(f->bounds.origin.x.value() + f->bounds.size.width.value() / 2);
        y = static_cast<int>(f->bounds.origin.y.value() + f->bounds.size.height.value() / 2);
      };
      co_await async.background_executor().timer(800ms);
      read(start);
      int x = 0, y = 0;
      if (const InputsViewField* plain = start.field("Plain text")) {
        centre(plain, x, y);
        co_await click(x, y, 1);
        for (const char* name : {"a", "b", "c"}) {
          key(name);
          co_await async.background_executor().timer(40ms);
        }
        co_await settle();
        read(typed);
        // `typed` is read before this right click, so its focus check is not affected by the menu
        // taking the focus.
        co_await click(x, y, 3);
        read(line_menu);
        // Closes the menu so that the next field's click does not meet it.
        key("Escape");
        co_await settle();
      }
      if (const InputsViewField* code = start.field("Code editor")) {
        centre(code, x, y);
        co_await click(x, y, 3);
        read(code_menu);
        key("Escape");
        co_await settle();
      }
      // Ctrl+V in each text area; the paste waits for the clipboard's
      // owner, another client.
      for (const char* area : {"Paste taken by the hook", "Paste declined by the hook"}) {
        if (const InputsViewField* f = start.field(area)) {
          centre(f, x, y);
          co_await click(x, y, 1);
          // The click leaves the caret somewhere inside the text, while the check after the run
          // expects the paste to begin at the old end.
          key("End");
          chord("Control_L", "v");
          co_await async.background_executor().timer(700ms);
        }
      }
      read(pasted);
      // The clear and mask buttons sit right of their fields' text.
      if (const InputsViewField* f = start.field("Cleanable")) {
        // The point lies 14 pixels beyond the right edge of the field's bounds, at half its
        // height.
        co_await click(static_cast<int>(f->bounds.right().value()) + 14,
                       static_cast<int>(f->bounds.origin.y.value() + f->bounds.size.height.value() / 2), 1);
        read(cleaned);
      }
      if (const InputsViewField* f = start.field("Password")) {
        const int bx = static_cast<int>(f->bounds.right().value()) + 14;
        const int by = static_cast<int>(f->bounds.origin.y.value() + f->bounds.size.height.value() / 2);
        co_await click(bx, by, 1);
        read(shown);
        // The same point is pressed again, so the button must not move when the mask changes.
        co_await click(bx, by, 1);
        read(hidden);
      }
      // Each step above is skipped if its field is missing, so this line is still reached and the
      // run ends; the assertions then report the gap.
      static_cast<void>(async.update([&](App& app) { app.platform()->quit(); }));
    });
  });
  driving.reset();
  // Flushes and ends the capture before `text()` reads the file.
  log.restore();
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_FALSE(start.fields.empty());

  ASSERT_TRUE(typed.field("Plain text"));
  EXPECT_EQ(typed.field("Plain text")->text, "abc");
  EXPECT_TRUE(typed.field("Plain text")->focused);

  const std::vector<std::string> plain_menu = {"Cut", "Copy", "Paste", "-", "Select All"};
  EXPECT_EQ(line_menu.menu, plain_menu);
  const std::vector<std::string> editor_menu = {"Go to Definition", "Show Code Actions", "-", "Cut",
                                                "Copy",             "Paste",             "-", "Select All"};
  EXPECT_EQ(code_menu.menu, editor_menu);

  ASSERT_TRUE(pasted.field("Paste taken by the hook") && pasted.field("Paste declined by the hook"));
  EXPECT_EQ(pasted.field("Paste taken by the hook")->text, start.field("Paste taken by the hook")->text);
  // `find` must return the old length exactly: if the area held 40 bytes, the paste has to start
  // at offset 40. A paste elsewhere, or none at all, gives another number.
  EXPECT_EQ(pasted.field("Paste declined by the hook")->text.find("FROM X\nsecond line"), start.field("Paste declined by the hook")->text.size())
      << pasted.field("Paste declined by the hook")->text;
  const std::string printed = log.text();
  // The 18 bytes are 6 for "FROM X", 1 for the newline and 11 for "second line".
  EXPECT_NE(printed.find("paste taken: 18 bytes, first line \"FROM X\", accepted"), std::string::npos) << printed;
  EXPECT_NE(printed.find("paste declined: 18 bytes, first line \"FROM X\", declined"), std::string::npos) << printed;

  ASSERT_TRUE(cleaned.field("Cleanable"));
  EXPECT_EQ(cleaned.field("Cleanable")->text, "");
  // The click landed on the button, yet the focus has to be in the field.
  EXPECT_TRUE(cleaned.field("Cleanable")->focused);

  ASSERT_TRUE(start.field("Password") && shown.field("Password") && hidden.field("Password"));
  EXPECT_TRUE(start.field("Password")->masked);
  EXPECT_FALSE(shown.field("Password")->masked);
  EXPECT_TRUE(hidden.field("Password")->masked);
}

}  // namespace
}  // namespace fendrel_component::gallery
