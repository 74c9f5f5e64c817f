// Focus traps in windows on the test platform: registration while laid out,
// dead entries skipped and then removed, traps of two windows under one
// element path, nested traps, and the container's key context and
// listeners on the wrapped div.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/focus_trap/focus_trap.h"

namespace fendrel_base {
namespace {

using namespace fendrel;
using focus_trap::active_focus_trap;
using focus_trap::FocusTrapManager;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::sized;
using fendrel::testing::test_window;

// What one window draws: a tab stop outside, and, while `trap` is set, a
// trap container named `name` around `inner`; with `nested`, a second trap
// named `nested` inside the first, around `inner`.
struct Scene {
  std::optional<FocusHandle> outside;
  std::optional<FocusHandle> trap;
  std::string name = "dialog";
  std::optional<FocusHandle> nested_trap;
  std::string nested = "sheet";
  std::optional<FocusHandle> inner;
  // Further traps beside the first, each around an empty div.
  std::vector<FocusHandle> extra;
  std::shared_ptr<int> cancels = std::make_shared<int>(0);
};

AnyElement build(const Scene& scene) {
  Div root = sized(div(), 200, 100);
  if (scene.outside)
    root = auto(std::move(root)).child(sized(div(), 20, 20).track_focus(*scene.outside));
  if (!scene.trap)
    return into_any_element(std::move(root));
  Div leaf = sized(div(), 20, 20);
  if (scene.inner)
    leaf = auto(std::move(leaf)).track_focus(*scene.inner);
  AnyElement content = into_any_element(std::move(leaf));
  if (scene.nested_trap)
    content = into_any_element(focus_trap::focus_trap(div().id("nested-host"), SharedString(scene.nested),
                                                      *scene.nested_trap)
                                   .child(std::move(content)));
  std::shared_ptr<int> cancels = scene.cancels;
  for (std::size_t i = 0; i < scene.extra.size(); ++i)
    root = auto(std::move(root)).child(
        focus_trap::focus_trap(div().id("extra"), SharedString("extra-" + std::to_string(i)), scene.extra[i]));
  return into_any_element(std::move(root).child(
      focus_trap::focus_trap(div().id("host"), SharedString(scene.name), *scene.trap)
          .key_context(KeyContext::parse("Dialog"))
          .on_action<actions::Cancel>([cancels](const actions::Cancel&, Window&, App&) { ++*cancels; })
          .child(std::move(content))));
}

class FocusTraps : public ::testing::Test {
 protected:
  FocusTraps() {
    cx.update([](App& app) { app.set_global(FocusTrapManager{}); });
  }
  // Opens a window over `scene`, which the test may change between frames.
  AnyWindowHandle open(std::shared_ptr<Scene> scene) {
    AnyWindowHandle handle = open_view<fendrel::testing::Tree>(cx, [scene](Context<fendrel::testing::Tree>&) {
      return fendrel::testing::Tree{[scene](Window&, App&) { return build(*scene); }};
    });
    frame(handle);
    return handle;
  }
  void frame(AnyWindowHandle handle) {
    in_window(cx, handle, [](Window& w, App&) { w.refresh(); });
    test_window(cx, handle).simulate_request_frame();
    cx.run_until_parked();
  }
  FocusHandle new_focus() {
    return cx.with_app([](App& app) { return FocusHandle(app.focus_handles()); });
  }
  void focus(AnyWindowHandle handle, const FocusHandle& focus) {
    in_window(cx, handle, [&](Window& w, App&) { w.focus(focus); });
    frame(handle);
  }
  std::optional<FocusId> active(AnyWindowHandle handle) {
    return in_window(cx, handle, [](Window& w, App& app) -> std::optional<FocusId> {
      std::optional<FocusHandle> trap = active_focus_trap(w, app);
      return trap ? std::optional(trap->id()) : std::nullopt;
    });
  }
  std::size_t entries() {
    return cx.with_app([](App& app) { return app.global<FocusTrapManager>().traps.size(); });
  }

  fendrel::testing::TestAppContext cx;
};

TEST_F(FocusTraps, ADroppedTrapIsSkippedAndThenRemovedByTheNextRegistration) {
  auto scene = std::make_shared<Scene>();
  scene->outside = new_focus();
  scene->trap = new_focus();
  scene->inner = new_focus();
  const AnyWindowHandle window = open(scene);
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(active(window), std::nullopt) << "focus outside every trap";
  focus(window, *scene->outside);
  EXPECT_EQ(active(window), std::nullopt);
  focus(window, *scene->inner);
  EXPECT_EQ(active(window), scene->trap->id());

  // The container's key context and listener are the wrapped div's.
  cx.update([](App& app) {
    app.bind_keys({KeyBinding("escape", actions::Cancel(), "Dialog")});
  });
  fendrel::testing::simulate_keystrokes(test_window(cx, window), "escape");
  cx.run_until_parked();
  EXPECT_EQ(*scene->cancels, 1);

  // Closed and dropped: the entry stays, dead, and is skipped.
  scene->trap.reset();
  scene->inner.reset();
  frame(window);
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(active(window), std::nullopt);
  // The next trap laid out anywhere removes it.
  scene->trap = new_focus();
  scene->name = "other";
  frame(window);
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(active(window), std::nullopt) << "the new trap does not hold the focus";
}

TEST_F(FocusTraps, TwoWindowsWithATrapUnderTheSamePathKeepOneEntryEach) {
  // One view entity as the root of both windows, so that both traps have
  // the same element path; each window draws its own scene.
  auto scenes = std::make_shared<std::vector<std::pair<WindowId, std::shared_ptr<Scene>>>>();
  const Entity<fendrel::testing::Tree> view = cx.update([&](App& app) {
    return app.new_entity<fendrel::testing::Tree>([scenes](Context<fendrel::testing::Tree>&) {
      return fendrel::testing::Tree{[scenes](Window& window, App&) {
        for (const auto& [id, scene] : *scenes) {
          if (id == window.window_id())
            return build(*scene);
        }
        return into_any_element(div());
      }};
    });
  });
  auto open_on_view = [&](std::shared_ptr<Scene> scene) {
    AnyWindowHandle handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(200), px(100)}});
      base::Result<AnyWindowHandle> opened =
          app.open_window(std::move(options), [&](Window&, App&) { return AnyView(view); });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    scenes->emplace_back(handle.id, std::move(scene));
    frame(handle);
    return handle;
  };
  auto first = std::make_shared<Scene>();
  first->trap = new_focus();
  first->inner = new_focus();
  auto second = std::make_shared<Scene>();
  second->trap = new_focus();
  second->inner = new_focus();
  const AnyWindowHandle a = open_on_view(first);
  const AnyWindowHandle b = open_on_view(second);
  focus(a, *first->inner);
  focus(b, *second->inner);
  // Each window draws again, the second last.
  frame(a);
  frame(b);
  EXPECT_EQ(entries(), 2u);
  EXPECT_EQ(active(a), first->trap->id()) << "the second window's trap must not evict the first one's";
  EXPECT_EQ(active(b), second->trap->id());
}

TEST_F(FocusTraps, OfNestedTrapsTheInnermostHoldsTheFocus) {
  // Names in both orders, and enough other traps to make the map grow and
  // reorder its entries, so that whichever way it is walked some case meets
  // the outer trap first.
  struct Case {
    std::string outer;
    std::string inner;
    std::size_t extra;
  };
  std::vector<Case> cases;
  for (std::size_t extra : {0, 14, 30})
    for (const auto& [outer, inner] : std::vector<std::pair<std::string, std::string>>{
             {"sheet", "dialog"}, {"dialog", "sheet"}, {"a", "b"}, {"b", "a"}})
      cases.push_back({outer, inner, extra});
  auto scene = std::make_shared<Scene>();
  const AnyWindowHandle window = open(scene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outer + " around " + c.inner + " beside " + std::to_string(c.extra));
    scene->trap = new_focus();
    scene->name = c.outer;
    scene->nested_trap = new_focus();
    scene->nested = c.inner;
    scene->inner = new_focus();
    scene->extra.clear();
    for (std::size_t i = 0; i < c.extra; ++i)
      scene->extra.push_back(new_focus());
    frame(window);
    focus(window, *scene->inner);
    EXPECT_EQ(entries(), 2 + c.extra) << "the traps of the case before are gone";
    EXPECT_EQ(active(window), scene->nested_trap->id());
    // Focus on the outer trap's own element: only the outer trap holds it.
    focus(window, *scene->trap);
    EXPECT_EQ(active(window), scene->trap->id());
  }
}

}  // namespace
}  // namespace fendrel_base
