// The gallery view "terminals": a terminals page over real shells in a
// folder of the gallery's own, with the tabs, splits, exited shell and
// start failure its options ask for, waited on until every shell shows what
// it printed so that a picture of it is the same every time.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "base/result.h"
#include "desktop/terminal/terminals.h"
#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The folder an empty page names: nothing is started there.
inline constexpr const char* k_terminals_sample_folder = "/home/ann/api-server";

// What the view shows. Plain value.
struct TerminalsSample {
  // Tabs of one terminal each; the last is active. None gives the empty
  // page.
  std::size_t tabs = 1;
  // Panes of the active tab.
  std::size_t split = 1;
  // The first tab's shell ends with this code.
  std::optional<int> exit_code;
  // The link `prepare_failing_shell` made: removed once the tabs are open,
  // after which one more tab is asked for and the page shows its
  // start-failure line.
  std::optional<std::filesystem::path> failing_shell;
  // Where the shells start.
  std::filesystem::path folder;
};

// Points SHELL at a link to the login shell inside `scratch`, so that the
// view can take the shell away once its tabs are open. Only a process that
// has started no shell yet reads SHELL again.
base::Result<std::filesystem::path> prepare_failing_shell(const std::filesystem::path& scratch);

// The view and the page it shows.
struct TerminalsHost {
  fendrel::AnyView view;
  fendrel::Entity<terminal::Terminals> page;
};

// The page filled as `sample` says, settled, on the outer surface; the
// window's terminal keys are bound and its new-terminal key opens a tab.
TerminalsHost make_terminals_view(const TerminalsSample& sample, fendrel::Window& window, fendrel::App& app);

// Waits up to `limit` until every running shell of `page` has printed and
// every ended one has been reported to its view's queue. False on time-out.
bool settle_terminals(const terminal::Terminals& page, const fendrel::App& app,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace desktop::gallery
