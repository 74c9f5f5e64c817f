// The branch picker of the workspace footer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "fendrel/app/context.h"
#include "fendrel/entity/entity.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/virtual_list/virtual_list.h"

namespace desktop::ai {

class Ai;

struct BranchMenu {
  using TextInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;

  BranchMenu(fendrel::Entity<TextInput> search_input, fendrel::Entity<TextInput> new_branch_input)
      : search(std::move(search_input)), new_branch(std::move(new_branch_input)) {}

  fendrel::Entity<TextInput> search;
  fendrel::Entity<TextInput> new_branch;
  fendrel_base::virtual_list::VirtualListScrollHandle list;
  bool has_query = false;
  std::size_t cursor = 0;
  std::optional<std::string> error;

  static BranchMenu make(fendrel::Window& window, fendrel::Context<Ai>& cx);
};

}  // namespace desktop::ai
