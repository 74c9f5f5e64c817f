// The branch picker of the workspace footer: its search, the branches of
// the current thread's folder and the form that makes a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/app/context.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/entity/entity.h"
#include "fendrel_base/input/base/state.h"

namespace desktop::ai {

class Ai;

struct BranchMenu {
  using TextInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;

  BranchMenu(fendrel::Entity<TextInput> search_input, fendrel::Entity<TextInput> name_input)
      : search(std::move(search_input)), name(std::move(name_input)) {}

  // The keyboard's row among the visible branches.
  std::optional<std::size_t> selected;
  // The folder's branches; none while they load.
  std::optional<std::vector<std::string>> branches;
  std::optional<std::string> error;
  fendrel::Entity<TextInput> search;
  fendrel::Entity<TextInput> name;
  fendrel::UniformListScrollHandle scroll;
  // Raised at every opening of the popover: a list, a switch or a worktree
  // read for an earlier opening finds a different number and is dropped.
  std::uint64_t opening = 0;
  bool switching = false;
  bool creating = false;

  static BranchMenu make(fendrel::Window& window, fendrel::Context<Ai>& cx);
};

}  // namespace desktop::ai
