// The small constructors of the panel's records: the branch picker and the folders of the agents' logs.
#include <cstdlib>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/branch_menu.h"
#include "desktop/ai/usage_history/usage_history.h"

namespace desktop::ai {

BranchMenu BranchMenu::make(fendrel::Window& window, fendrel::Context<Ai>& cx) {
  auto input = [&](const char* placeholder) {
    return cx.app().new_entity<TextInput>([&](fendrel::Context<TextInput>& icx) {
      return TextInput::make(window, icx).placeholder(fendrel::SharedString(placeholder));
    });
  };
  return BranchMenu(input("Search branches…"), input("New branch name"));
}

usage_history::Roots usage_history::Roots::system() {
  Roots roots;
  const char* home = std::getenv("HOME");
  if (home && *home) {
    const std::filesystem::path base(home);
    roots.claude = base / ".claude" / "projects";
    roots.codex = base / ".codex" / "sessions";
  }
  return roots;
}

}  // namespace desktop::ai
