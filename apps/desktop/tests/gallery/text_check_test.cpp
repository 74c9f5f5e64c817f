// The text check over the desktop gallery: every view at rest and in each
// state it draws (the program's pages among them, each mode of the
// "desktop" view and each setup step), in the light and the dark look, at
// 100 % and 150 %: no glyph cut by the clip of its box and no text drawn
// over another element's text.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/test_shell.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_text_check.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::gallery_text_faults_in_every_look;
using fendrel_base::gallery::text_check_case_name;
using fendrel_base::gallery::TextCheckLook;
using fendrel_base::gallery::TextCheckOutcome;

// A view and the option that picks its state (none: the view at rest).
struct ViewState {
  std::string view;
  std::string option;
  std::string state;
};

// The states each view draws, as its --state (the setup's --step) takes them.
struct StatesOf {
  const char* view;
  const char* option;
  std::vector<const char*> states;
};

std::vector<StatesOf> text_check_states_of_views() {
  return {
      {"shell", "--state", {"tabs"}},
      {"desktop", "--state", {"ai", "files", "terminal", "git", "ai-settings", "settings", "narrow", "compact"}},
      {"notices", "--state", {"hang", "attention", "close-prompt-chat", "close-prompt-files"}},
      {"persistence", "--state", {"load-failed", "save-failed", "earlier-messages"}},
      {"settings", "--state", {"recording", "override", "file-error"}},
      {"files",
       "--state",
       {"documents", "ignored", "unreadable", "binary", "save-error", "palette-files", "palette-text", "palette-error",
        "truncated"}},
      {"title-bar", "--state", {"three-tabs", "many-tabs", "narrow", "working", "menu-open", "menu-error", "tab-menu"}},
      {"agent",
       "--state",
       {"threads", "archived", "worktree-card", "sign-in", "past-chats", "engine-lost", "image-viewer", "outline"}},
      {"requests", "--state", {"approval-rules", "rule-review", "question", "questions-step-2", "sending", "error"}},
      {"queue", "--state", {"paused", "steering", "editing", "stash", "retry", "continue-dialog"}},
      {"composer", "--state", {"busy-queue", "error", "slash", "editing-queued", "tasks"}},
      {"transcript",
       "--state",
       {"streaming", "long", "folded", "work-groups", "rewind-confirm", "empty", "skeleton", "forked"}},
      {"background-block", "--state", {"picture", "loading", "error", "video-declined", "video"}},
      {"git",
       "--state",
       {"reading", "not-repository", "clean", "changes", "merge", "ahead", "branch-menu", "create-branch-error",
        "history", "several-repositories", "commit-empty", "commit-filled", "commit-writing", "last-commit", "pr-form",
        "pr-form-draft", "change-diff", "commit-diff", "binary", "canvas-empty", "canvas-error"}},
      {"accounts-card", "--state", {"cli-only", "signing-in", "needs-code", "removing", "error"}},
      {"agent-settings",
       "--state",
       {"usage-empty", "commands-search", "codex-ready", "claude-attention", "antigravity-installing",
        "antigravity-signed-in"}},
      {"setup", "--step", {"agents", "signin", "look", "project", "import", "done"}},
  };
}

std::vector<ViewState> text_check_view_states() {
  std::vector<ViewState> all;
  const std::vector<StatesOf> states = text_check_states_of_views();
  const GalleryShell shell = desktop_gallery_shell();
  for (const auto& view : shell.views()) {
    all.push_back({std::string(view.name), "", ""});
    for (const StatesOf& of : states) {
      if (of.view != view.name)
        continue;
      for (const char* state : of.states)
        all.push_back({std::string(view.name), of.option, state});
    }
  }
  return all;
}

// The views whose default look is dark and whose other look is --light.
bool dark_by_default(std::string_view view) {
  return view == "terminal" || view == "terminal-screen" || view == "terminals" || view == "requests" ||
         view == "run-states" || view == "work-steps";
}

class DesktopGalleryText : public ::testing::TestWithParam<ViewState> {};

TEST_P(DesktopGalleryText, ShowsWholeGlyphsAndNoTextOverText) {
  fendrel::testing::use_test_fonts();
  ASSERT_TRUE(testing::use_test_shell());
  const ViewState& param = GetParam();
  std::vector<std::string_view> picked;
  if (!param.option.empty())
    picked = {param.option, param.state};
  const bool dark = dark_by_default(param.view);
  const std::string state = param.state.empty() ? "" : param.state + ", ";
  std::vector<TextCheckLook> looks{{state + (dark ? "dark" : "light"), picked}, {state + (dark ? "light" : "dark"), picked}};
  looks[1].arguments.push_back(dark ? "--light" : "--dark");
  const auto make = [](const TextCheckLook& look) { return desktop_gallery_shell_with(look.arguments); };
  const base::Result<TextCheckOutcome> outcome = gallery_text_faults_in_every_look(make, param.view, looks);
  ASSERT_TRUE(outcome) << outcome.error().message;
  for (const std::string& fault : outcome->faults)
    ADD_FAILURE() << fault;
  RecordProperty("views_checked", outcome->checked);
}

std::string text_check_test_name(const ::testing::TestParamInfo<ViewState>& info) {
  return text_check_case_name(info.param.view + (info.param.state.empty() ? "" : "_" + info.param.state));
}

INSTANTIATE_TEST_SUITE_P(EveryView, DesktopGalleryText, ::testing::ValuesIn(text_check_view_states()), text_check_test_name);

}  // namespace
}  // namespace desktop::gallery
