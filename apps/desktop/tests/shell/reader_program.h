// The real program as the screen-reader tests start it: under a private X
// server with a window manager, on a test's private accessibility stack,
// its window found and shown. GoogleTest-free.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/atspi/atspi_session.h"

namespace desktop::testing {

// Plain value, move-only by its run.
struct ReaderProgram {
  DesktopRun run;
  unsigned long window = 0;
};

// Starts `program` with the stack's environment and `extra` over the
// test's (UTC as its time zone), and waits until its window shows with
// `title`; the error carries what the program wrote.
inline base::Result<ReaderProgram> start_reader_program(const std::string& program,
                                                        const fendrel::testing::AtspiSession& stack,
                                                        std::map<std::string, std::string> extra,
                                                        std::string_view title) {
  DesktopRunOptions options;
  options.window_manager = true;
  options.xvfb = {1600, 1000, 24};
  options.environment = std::move(extra);
  options.environment["TZ"] = "UTC0";
  for (const auto& [name, value] : stack.environment())
    options.environment[name] = value;
  options.unset = {"AT_SPI_BUS_ADDRESS"};
  base::Result<DesktopRun> started = DesktopRun::start(program, std::move(options));
  if (!started)
    return std::unexpected(started.error());
  ReaderProgram reader{std::move(*started), 0};
  base::Result<unsigned long> found = reader.run.find_window();
  if (!found)
    return base::failure(found.error().message + "\n" + reader.run.terminate().err);
  reader.window = *found;
  if (!wait_for_facts(reader.run, reader.window,
                      [&](const WindowFacts& now) { return now.width > 0 && now.title == title; }))
    return base::failure("the window never showed\n" + reader.run.terminate().err);
  return reader;
}

}  // namespace desktop::testing
