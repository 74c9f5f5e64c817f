// A first window over the test platform that opens the first-run setup:
// no projects, settings.json as the test writes it, the window's keys bound
// as at start, and the fake engine behind the setup's page; with readers of
// the setup's state, the commands it sent and the settings file.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/shell/background/video.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop_testing/wait_for.h"
#include "settings_fixture.h"

namespace desktop::shell {

namespace protocol = engine::protocol;

// A status of one agent with the three checks given.
inline protocol::ProviderStatus setup_status(protocol::Provider provider, protocol::CheckState installed,
                                             protocol::CheckState login = protocol::CheckState::Unknown,
                                             protocol::CheckState compatible = protocol::CheckState::Passed) {
  protocol::ProviderStatus status;
  status.provider = provider;
  status.installation.state = installed;
  status.login.state = login;
  status.compatibility.state = compatible;
  return status;
}

struct SetupFixture : SettingsFixture {
  // Opens the first window: projects.json with `projects` when given (else
  // none), settings.json with `settings` when given (else none).
  void open_first(std::optional<std::string> settings = std::nullopt, std::optional<std::string> projects = std::nullopt,
                  fendrel::Size<fendrel::Pixels> size = {fendrel::Pixels(1360), fendrel::Pixels(860)}) {
    if (projects)
      desktop::testing::write_bytes(data() / "projects.json", *projects);
    if (settings)
      desktop::testing::write_bytes(data() / "settings.json", *settings);
    open_window(size);
  }
  // A first run opened at `step` through an unfinished record.
  void open_at(settings::SetupStep step) {
    open_first(std::string(R"({"onboarding": {"version": 1, "step": ")") + std::string(settings::id(step)) + "\"}}");
  }

  bool has_setup() {
    return in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx&) { return d.setup.has_value(); });
  }
  // Runs `f(Setup&)` on the open setup; fails the test without one.
  template <class F>
  decltype(auto) with_setup(F&& f) {
    return in_desktop([&](Desktop& d, fendrel::Window&, Desktop::Cx&) -> decltype(auto) {
      if (!d.setup)
        ADD_FAILURE() << "no setup";
      return f(*d.setup);
    });
  }
  settings::SetupStep step() {
    return with_setup([](onboarding::Setup& s) { return s.step; });
  }
  std::uint64_t page() {
    return with_setup([](onboarding::Setup& s) { return s.page.id(); });
  }
  std::vector<protocol::Command> sent() { return setup_engine->sent_by(page()); }
  template <class C>
  std::vector<C> sent_of() {
    std::vector<C> out;
    for (const protocol::Command& command : sent())
      if (const C* found = std::get_if<C>(&command))
        out.push_back(*found);
    return out;
  }
  void push(protocol::Event event) {
    setup_engine->push_event(page(), 0, 0, std::move(event));
    frame();
  }
  void go(settings::SetupStep target) {
    in_desktop([&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.setup_go(target, w, dcx); });
    frame();
  }
  void finish(settings::SetupOutcome outcome) {
    in_desktop([&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.finish_setup(outcome, w, dcx); });
    frame();
  }
  std::optional<settings::Onboarding> record() { return saved().onboarding; }
  // Frames with the virtual clock moving while a real shell or process
  // answers, until `done` holds (at most 30 s).
  template <class F>
  bool pump_until(F&& done) {
    return desktop::testing::wait_for(
        [&] {
          frame();
          cx->advance_clock(std::chrono::milliseconds(20));
          cx->run_until_parked();
          return done();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(5));
  }
  template <class T>
  T get(T Desktop::* field) {
    return in_desktop([&](Desktop& d, fendrel::Window&, Desktop::Cx&) { return d.*field; });
  }
  bool has_wallpaper() {
    return in_desktop([](Desktop& d, fendrel::Window&, Desktop::Cx&) { return d.wallpaper.has_value(); });
  }
};

}  // namespace desktop::shell
