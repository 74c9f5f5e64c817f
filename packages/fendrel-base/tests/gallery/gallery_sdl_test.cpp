// The `controls` view in a real SDL window under a private Xvfb, driven
// through XTest: a click flips a checkbox, Tab and Space toggle a switch, a
// dragged slider thumb changes the value, and a press on the disabled switch
// never reaches the container that counts presses.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "controls_view.h"
#include "fendrel/app/application.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/gl_driver.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"
#include "fendrel/window/window.h"
#include "gallery_headless.h"

namespace fendrel_base::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// Where the controls are, by their accessibility labels: the window draws
// with the same fonts as a headless run of the same process.
using Places = std::map<std::string, A11yRect>;

Places places_of_controls(const GalleryView& view) {
  HeadlessRunOptions options;
  options.a11y = true;
  base::Result<HeadlessRunResult> run = run_gallery_headless(view, options);
  Places places;
  if (!run) {
    ADD_FAILURE() << run.error().message;
    return places;
  }
  for (const auto& [id, node] : run->a11y->nodes) {
    if (node.label && node.bounds)
      places[*node.label] = *node.bounds;
  }
  return places;
}

// What the test reads of the view after each step. Plain value.
struct Seen {
  std::optional<unsigned long> x_window;
  bool active = false;
  checkbox::CheckboxState option_a = checkbox::CheckboxState::Unchecked;
  bool switch_a = false;
  float single = 0;
  int disabled_presses = 0;
};

// One step: what the X client does, then a condition polled until it holds
// (none: the step only waits a turn).
struct Step {
  std::string name;
  std::function<void(ft::XClient&, const Seen&)> act;
  std::function<bool(const Seen&)> holds;
};

// A press, a turn, then the release, so the shell sees them apart.
std::vector<Step> click_at(int x, int y) {
  return {
      {fmt::format("move to {},{}", x, y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); }, nullptr},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr},
      {"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr},
  };
}

std::vector<Step> tap_key(const char* keysym) {
  return {
      {fmt::format("{} down", keysym), [=](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, true)); },
       nullptr},
      {fmt::format("{} up", keysym), [=](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, false)); },
       nullptr},
  };
}

int centre_x(const A11yRect& r) { return static_cast<int>((r.x0 + r.x1) / 2); }
int centre_y(const A11yRect& r) { return static_cast<int>((r.y0 + r.y1) / 2); }

// Opens the view in a window of a fresh Xvfb, waits until it is drawn and
// has the keyboard focus, then runs `steps`, each until it holds. Returns the
// failure ("" when every step held) and what was seen last.
std::pair<std::string, Seen> run_in_window(const GalleryView& view, std::vector<Step> steps) {
  ft::keep_gl_driver_mapped();
  auto server = ft::XvfbServer::start();
  if (!server)
    return {server.error().message, {}};
  if (base::Result<void> made = server->make_default_display(); !made)
    return {made.error().message, {}};
  auto client = ft::XClient::connect(server->display_name());
  if (!client)
    return {client.error().message, {}};
  if (!client->has_xtest())
    return {"the X server offers no XTest", {}};
  sdl::SdlPlatformOptions options;
  options.text_system = std::make_shared<fonts::FontSystem>();
  auto platform = sdl::SdlPlatform::create(std::move(options));
  if (!platform)
    return {platform.error().message, {}};
  std::shared_ptr<sdl::SdlPlatform> shared = std::move(*platform);

  steps.insert(steps.begin(), Step{"the window is drawn and active",
                                   [](ft::XClient& c, const Seen& seen) {
                                     if (seen.x_window && !seen.active)
                                       c.focus(*seen.x_window);
                                   },
                                   [](const Seen& seen) { return seen.active; }});
  std::string failure;
  Seen seen;
  std::optional<Entity<ControlsModel>> model;
  std::optional<Task<void>> script;
  Application::with_platform(shared).run([&](App& app) {
    base::Result<AnyWindowHandle> opened =
        app.open_window(gallery_window_options(view, view.size), [&](Window&, App& app) {
          AnyView root = view.make(app);
          model = controls_model(app, root);
          return root;
        });
    if (!opened || !model) {
      failure = opened ? "the view has no controls model" : opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    script = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      auto look = [&] {
        return async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            seen.active = window.is_window_active();
            if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
              seen.x_window = ft::x_window_of(sdl->sdl_window());
            const ControlsModel& m = model->read(app);
            seen.option_a = m.checkboxes[0];
            seen.switch_a = m.switches[0];
            seen.single = m.single.read(app).amount().end();
            seen.disabled_presses = m.disabled_presses;
          }));
        });
      };
      for (const Step& step : steps) {
        bool held = false;
        for (int attempt = 0; attempt < 200 && !held; ++attempt) {
          if (!look())
            break;
          if (attempt == 0 || !step.holds)
            step.act(*client, seen);
          co_await async.background_executor().timer(25ms);
          if (!look())
            break;
          held = !step.holds || step.holds(seen);
        }
        if (!held) {
          failure = step.name;
          break;
        }
      }
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  script.reset();
  return {failure, seen};
}

class GallerySdl : public ::testing::Test {
 protected:
  void SetUp() override {
    ft::use_test_fonts();
    m_view = find_gallery_view("controls");
    ASSERT_NE(m_view, nullptr);
    m_places = places_of_controls(*m_view);
  }

  const A11yRect& place(const std::string& label) {
    auto found = m_places.find(label);
    if (found == m_places.end()) {
      ADD_FAILURE() << "no control is labelled " << label;
      static const A11yRect nowhere{};
      return nowhere;
    }
    return found->second;
  }

  const GalleryView* m_view = nullptr;
  Places m_places;
};

TEST_F(GallerySdl, AClickFlipsACheckbox) {
  const A11yRect& box = place("Option A");
  std::vector<Step> steps = click_at(centre_x(box), centre_y(box));
  steps.push_back({"the box is checked", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.option_a == checkbox::CheckboxState::Checked; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
}

// The first button starts focused: five Tabs reach the first switch (past
// the second button and the three boxes) and Space toggles it.
TEST_F(GallerySdl, TabThenSpaceTogglesASwitch) {
  std::vector<Step> steps;
  for (int i = 0; i < 5; ++i)
    for (Step& step : tap_key("Tab"))
      steps.push_back(std::move(step));
  for (Step& step : tap_key("space"))
    steps.push_back(std::move(step));
  steps.push_back({"the switch is on", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.switch_a; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(seen.option_a, checkbox::CheckboxState::Unchecked) << "Space clicked only the focused control";
}

// The single slider's thumb stands at 40 % of its 160-pixel track; dragged
// 48 pixels right it stands at 70.
TEST_F(GallerySdl, DraggingASliderThumbChangesItsValue) {
  const A11yRect& track = place("Single value");
  const int y = centre_y(track);
  const int from = static_cast<int>(track.x0 + 0.4 * (track.x1 - track.x0));
  std::vector<Step> steps = {
      {"move onto the thumb", [=](ft::XClient& c, const Seen&) { c.move_pointer(from, y); }, nullptr},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr},
  };
  for (int dx = 8; dx <= 48; dx += 8)
    steps.push_back({fmt::format("drag by {}", dx), [=](ft::XClient& c, const Seen&) { c.move_pointer(from + dx, y); },
                     nullptr});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); },
                   [](const Seen& seen) { return seen.single != 40; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  EXPECT_NEAR(seen.single, 70, 1);
}

// The disabled switch keeps the press; the disabled checkbox after it lets
// its press through to the container, so once that one is counted the
// switch's press was handled and did not count.
TEST_F(GallerySdl, APressOnTheDisabledSwitchLeavesTheCounterUnchanged) {
  const A11yRect& toggle = place("Disabled switch");
  const A11yRect& box = place("Disabled checkbox");
  std::vector<Step> steps = click_at(centre_x(toggle), centre_y(toggle));
  for (Step& step : click_at(centre_x(box), centre_y(box)))
    steps.push_back(std::move(step));
  steps.push_back({"the checkbox's press is counted", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.disabled_presses > 0; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(seen.disabled_presses, 1);
}

}  // namespace
}  // namespace fendrel_base::gallery
