// Copying a text: the clipboard holds it and one confirmation is shown,
// however often the user copies.
#include <gtest/gtest.h>

#include "desktop/ai/file_links.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::ai {
namespace {

// Both copies are made in one window update, and the test then reads two separate places: the
// platform's clipboard and the window's notification manager. The two calls carry different texts
// and different messages, so the checks can tell a replaced confirmation from a first one that
// merely stayed.
TEST(CopyTextTest, OneSharedConfirmationReplacesTheLast) {
  fendrel::testing::TestAppContext cx;
  auto window = cx.update([](fendrel::App& app) {
    fendrel_component::init(app);
    fendrel::WindowOptions options;
    auto opened = app.open_window(std::move(options), [](fendrel::Window& w, fendrel::App& app) {
      fendrel::AnyView content(app.new_entity<fendrel::testing::Blank>(
          [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; }));
      // The builder captures content and w by reference, so it may only run while the enclosing
      // window callback is still on the stack.
      return fendrel::AnyView(app.new_entity<fendrel_base::root::Root>(
          [&](fendrel::Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(content, w, rcx); }));
    });
    EXPECT_TRUE(opened.has_value());
    return *opened;
  });
  cx.run_until_parked();
  fendrel::testing::in_window(cx, window, [](fendrel::Window& w, fendrel::App& app) {
    copy_text("first", fendrel::SharedString("Path copied"), w, app);
    copy_text("second", fendrel::SharedString::from_static("Error copied"), w, app);
  });
  // Work the two copies put off has to finish before the clipboard and the notifications are read.
  cx.run_until_parked();
  auto item = cx.platform()->read_from_clipboard();
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->text(), "second");
  fendrel::testing::in_window(cx, window, [](fendrel::Window& w, fendrel::App& app) {
    auto state = fendrel_component::root::WindowState::entity(w, app);
    ASSERT_TRUE(state.has_value());
    const auto& manager = state->read(app).notifications().read(app).manager();
    // An ASSERT, because the next line dereferences begin(), which an empty manager does not
    // allow. Two stacked confirmations would fail here as well.
    ASSERT_EQ(manager.size(), 1u);
    const auto& message = manager.begin()->toast.read(app).message();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->view(), "Error copied");
  });
}

}  // namespace
}  // namespace desktop::ai
