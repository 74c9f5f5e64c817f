// Application menus: the owned form keeps the structure and owns its
// actions, and the platform's menu events reach the application only while
// it lives.
#include "fendrel/platform/app_menu.h"

#include <string>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_platform.h"

namespace fendrel {
namespace {

// Menus are built as nested values, converted with owned() and flattened to text, so structure,
// order and names are checked in one comparison; copying one item then shows that the copy has an
// action object of its own. After that a handler is registered in a test application and the
// platform's menu entry points are fired before and after the application is released. Save
// carries a path and compares by it, which lets the copy check tell equal from identical, while
// Quit has no data to compare.
class Save final : public DataAction<Save> {
 public:
  static constexpr std::string_view k_name = "test::Save";
  explicit Save(std::string path) : path(std::move(path)) {}
  std::string path;
  friend bool operator==(const Save& a, const Save& b) { return a.path == b.path; }
};

class Quit final : public UnitAction<Quit> {
 public:
  static constexpr std::string_view k_name = "test::Quit";
};

// The names of a menu tree, depth first, with one space per level.
void names(const OwnedMenu& menu, int depth, std::string& out) {
  out += std::string(static_cast<std::size_t>(depth), ' ') + std::string(menu.name.view()) + "\n";
  for (const OwnedMenuItem& item : menu.items) {
    // A submenu writes its own name in the recursive call at depth + 1, the same indent that the
    // leaf branches below write for themselves.
    if (const auto* sub = std::get_if<std::unique_ptr<OwnedMenu>>(&item.kind))
      names(**sub, depth + 1, out);
    else if (const auto* action = std::get_if<OwnedMenuActionItem>(&item.kind))
      out += std::string(static_cast<std::size_t>(depth + 1), ' ') + action->name + "\n";
    else if (std::holds_alternative<OwnedOsMenu>(item.kind))
      out += std::string(static_cast<std::size_t>(depth + 1), ' ') + "(os)\n";
    else
      out += std::string(static_cast<std::size_t>(depth + 1), ' ') + "--\n";
  }
}

TEST(AppMenus, TheOwnedFormKeepsStructureNamesAndItsOwnActions) {
  const std::string long_name(200, 'n');
  Menu inner{SharedString("Recent"), {}};
  inner.items.push_back(MenuItem::action(long_name, Save("/tmp/a")));
  Menu middle{SharedString("Open"), {}};
  middle.items.push_back(MenuItem::submenu(std::move(inner)));
  middle.items.push_back(MenuItem::separator());
  Menu file{SharedString("File"), {}};
  file.items.push_back(MenuItem::action("Save", Save("/tmp/b")));
  file.items.push_back(MenuItem::submenu(std::move(middle)));
  file.items.push_back(MenuItem::os_submenu("Services"));
  file.items.push_back(MenuItem::action("Quit", Quit()));

  OwnedMenu owned = std::move(file).owned();
  std::string tree;
  names(owned, 0, tree);
  EXPECT_EQ(tree, "File\n Save\n Open\n  Recent\n   " + long_name + "\n  --\n (os)\n Quit\n");

  // The optional lets reset() destroy the copy while the original lives on. The original's action
  // is read after that, which would fail if both items had owned one object.
  std::optional<OwnedMenuItem> copy(owned.items.front());
  const auto& original = std::get<OwnedMenuActionItem>(owned.items.front().kind);
  const auto& copied = std::get<OwnedMenuActionItem>(copy->kind);
  EXPECT_NE(original.action.get(), copied.action.get());
  EXPECT_TRUE(original.action->partial_eq(*copied.action));
  copy.reset();
  EXPECT_EQ(action_cast<Save>(*original.action)->path, "/tmp/b");
}

TEST(AppMenus, MenuEventsReachTheApplicationWhileItLives) {
  testing::TestAppContext cx;
  int quits = 0;
  cx.update([&](App& app) { app.on_action<Quit>([&](const Quit&, App&) { ++quits; }); });
  testing::TestPlatform& platform = *cx.platform();
  // An empty list still counts as menus having been set, so get_menus() has a value.
  platform.set_menus({});
  EXPECT_TRUE(platform.get_menus().has_value());
  EXPECT_TRUE(platform.run_validate_app_menu_command(Quit()));
  // Quit has a handler and Save has none, so validation depends on the action's type.
  EXPECT_FALSE(platform.run_validate_app_menu_command(Save("x")));
  platform.run_app_menu_action(Quit());
  EXPECT_EQ(quits, 1);
  platform.run_will_open_app_menu();
  // The platform reference is used past this point, so cx must keep its platform when the
  // application goes. The calls below must then do nothing, leaving the count at 1.
  cx.release_app();
  EXPECT_FALSE(platform.run_validate_app_menu_command(Quit()));
  platform.run_app_menu_action(Quit());
  platform.run_will_open_app_menu();
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace fendrel
