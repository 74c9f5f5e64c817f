// The real program as the screen benchmarks start it: its state folder, its
// start up to the window they watch, and the end of a benchmark that cannot
// go on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"

namespace bench {

// A state folder whose one tab is the agent page over `project`, in the
// built-in light look with the first-run setup done and Claude Code chosen.
inline void write_light_agent_page(const std::filesystem::path& data, const std::filesystem::path& project) {
  using desktop::testing::write_bytes;
  write_bytes(data / "projects.json", "{\"tabs\": [{\"path\": \"" + project.string() +
                                          "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
  write_bytes(data / "settings.json",
              R"({"theme": "tavrolith", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})");
  write_bytes(data / "ai-preferences.json", R"({"provider": "claude"})");
}

// Prints `why` under the benchmark's name with what the program wrote to its
// standard error, and ends the benchmark.
[[noreturn]] inline void end_with_run(const char* bench, const std::string& why,
                                      std::optional<desktop::testing::DesktopRun>& run) {
  std::fprintf(stderr, "%s: %s\n%s\n", bench, why.c_str(), run ? run->terminate().err.c_str() : "");
  std::exit(1);
}

// Starts `program` into `run`, finds its window and waits until `shown`
// holds for the window's facts, which it returns; `fail` (which does not
// return) is called with what went wrong, `never` when `shown` never held.
template <class Shown, class Fail>
desktop::testing::WindowFacts start_shown(const char* program, const desktop::testing::DesktopRunOptions& options,
                                          std::optional<desktop::testing::DesktopRun>& run, unsigned long& window,
                                          Shown&& shown, const std::string& never, Fail&& fail) {
  auto started = desktop::testing::DesktopRun::start(program, options);
  if (!started)
    fail("start: " + started.error().message);
  run.emplace(std::move(*started));
  auto found = run->find_window();
  if (!found)
    fail("no window: " + found.error().message);
  window = *found;
  auto facts = desktop::testing::wait_for_facts(*run, window, shown);
  if (!facts)
    fail(never);
  return *facts;
}

}  // namespace bench
