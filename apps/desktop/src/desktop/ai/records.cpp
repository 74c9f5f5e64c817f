// The small constructors of the panel's records: the branch picker.
#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/branch_menu.h"

namespace desktop::ai {

BranchMenu BranchMenu::make(fendrel::Window& window, fendrel::Context<Ai>& cx) {
  auto input = [&](const char* placeholder) {
    return cx.app().new_entity<TextInput>([&](fendrel::Context<TextInput>& icx) {
      return TextInput::make(window, icx).placeholder(fendrel::SharedString(placeholder));
    });
  };
  return BranchMenu(input("Search branches…"), input("New branch name"));
}

}  // namespace desktop::ai
