// The text check over a gallery's views: each view drawn headless, once
// settled, with the last frame's text recorded, at 100 % and 150 %, and the
// check's faults gathered. Header only: the tests that use it link the
// test platform, which the shell itself does not.
#pragma once

#include <cctype>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/result.h"
#include "fendrel/testing/text_scene_check.h"
#include "gallery_shell.h"

namespace fendrel_base::gallery {

// The zooms every view is checked at.
inline constexpr float k_text_check_scales[] = {1.0f, 1.5f};

// Runs `view` at `scale` after `script` (a settle step is added) and gives
// the faults, each line led by the view, the mode and the zoom.
inline base::Result<std::vector<std::string>> gallery_text_faults(const GalleryShell& shell, const GalleryView& view,
                                                                  float scale, std::string_view mode,
                                                                  std::vector<ScriptStep> script = {}) {
  ShellRunOptions options;
  options.scale = scale;
  options.pixels = false;
  options.record_text = true;
  options.reduce_motion = true;
  options.script = std::move(script);
  ScriptStep settle;
  settle.settle = true;
  options.script.push_back(settle);
  if (shell.prepare)
    TRY(shell.prepare(view));
  const HeadlessRunResult drawn = TRY(run_shell_headless(shell, view, options));
  std::vector<std::string> faults;
  for (std::string& fault : fendrel::testing::text_scene_faults(drawn.text, scale))
    faults.push_back(fmt::format("{} ({}, {:.0f} %): {}", view.name, mode, scale * 100, fault));
  return faults;
}

// One look a view is checked in: its name in the messages and the
// command-line arguments that pick it.
struct TextCheckLook {
  std::string name;
  std::vector<std::string_view> arguments;
};

// The faults of a view in every look at every zoom, and how many runs.
struct TextCheckOutcome {
  std::vector<std::string> faults;
  int checked = 0;
};

// The names of `shell`'s views.
inline std::vector<std::string> gallery_view_names(const GalleryShell& shell) {
  std::vector<std::string> names;
  for (const GalleryView& view : shell.views())
    names.emplace_back(view.name);
  return names;
}

// Checks the view `name` of the shell `make` gives for each look, at each
// zoom of `k_text_check_scales`.
inline base::Result<TextCheckOutcome> gallery_text_faults_in_every_look(
    const std::function<base::Result<GalleryShell>(const TextCheckLook&)>& make, std::string_view name,
    const std::vector<TextCheckLook>& looks) {
  TextCheckOutcome outcome;
  for (const TextCheckLook& look : looks) {
    for (const float scale : k_text_check_scales) {
      const GalleryShell shell = TRY(make(look));
      const GalleryView* view = shell.find_view(name);
      if (view == nullptr)
        return base::failure(fmt::format("no view {}", name));
      std::vector<std::string> faults = TRY(gallery_text_faults(shell, *view, scale, look.name));
      outcome.faults.insert(outcome.faults.end(), std::make_move_iterator(faults.begin()),
                            std::make_move_iterator(faults.end()));
      ++outcome.checked;
    }
  }
  return outcome;
}

// `name` as a test's name: letters and digits kept, all else `_`.
inline std::string text_check_case_name(std::string name) {
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  }
  return name;
}

// Hands `arguments` to the shell's own options as its command line would.
inline base::Result<void> apply_gallery_arguments(GalleryShell& shell, const std::vector<std::string_view>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const std::function<base::Result<std::string_view>()> value = [&]() -> base::Result<std::string_view> {
      if (i + 1 >= arguments.size())
        return base::failure(fmt::format("{} needs a value", argument));
      return arguments[++i];
    };
    if (!shell.parse_option || !TRY(shell.parse_option(argument, value)))
      return base::failure(fmt::format("unknown argument {}", argument));
  }
  if (shell.check_options)
    TRY(shell.check_options());
  return {};
}

}  // namespace fendrel_base::gallery
