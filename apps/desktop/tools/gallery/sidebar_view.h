// The gallery view "sidebar": an agent panel's thread sidebar alone, over a
// panel of generated threads, beside a stand-in for the panel it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The instant the sample threads are dated from: 21 December 2026, 12:00
// UTC. The view pins the thread clock there so its ages never change.
inline constexpr std::int64_t k_sidebar_sample_now = 1'797'854'400;

// What the view shows. Plain value.
struct SidebarSample {
  // Generated threads; none gives the six-thread sample (a fork under its
  // parent, a pinned, a snoozed, a working and a failed thread).
  std::optional<std::size_t> threads;
  ai::thread_view::GroupBy group = ai::thread_view::GroupBy::None;
  // The sample's threads are archived and the archived list is shown.
  bool archived = false;
  // Section keys shown folded.
  std::vector<std::string> folded;
  // The open thread menu's page ("main", "rename", "group", "snooze",
  // "delete") on the first listed thread; none keeps it closed. With `many`
  // the menu acts on three selected threads.
  std::optional<std::string> menu;
  bool many = false;
  // The Arrange menu open.
  bool arrange = false;
  // The first thread row held and dragged onto the first section header
  // below it (else the third thread row), the button still down.
  bool drag = false;
  // The folder the panel works in; nothing is read from it but its branch.
  std::filesystem::path project = "/home/ann/web";
};

// Fills the panel with the sample's threads and arrangement, the first
// listed thread current.
void fill_sidebar_sample(ai::Ai& panel, const SidebarSample& sample, fendrel::Window& window,
                         fendrel::Context<ai::Ai>& cx);

// The view and the panel it draws the sidebar of.
struct SidebarHost {
  fendrel::AnyView view;
  fendrel::Entity<ai::Ai> panel;
};

// A panel over `engine` (a fake engine when none), filled with the sample,
// and a view that draws its sidebar on the outer surface beside a plain
// main panel.
SidebarHost make_sidebar_view(const SidebarSample& sample, fendrel::Window& window, fendrel::App& app,
                              std::shared_ptr<ai::EngineLink> link = nullptr);

}  // namespace desktop::gallery
