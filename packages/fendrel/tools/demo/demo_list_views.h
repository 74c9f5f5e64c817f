// The demo views of long lists and motion: a 100,000-row variable-height
// list that follows its end while rows stream in, a uniform list that jumps
// to items, and a spinner next to a spring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/list.h"
#include "fendrel/executor/task.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/any_window_handle.h"

namespace fendrel::demo {

// The long list's rows: each has an id from which its height and colour
// follow, so rows keep their look when rows arrive around them.
struct LongListView {
  ListState state;
  // Shared with the frame's rendering closure.
  std::shared_ptr<std::vector<std::uint32_t>> row_ids = std::make_shared<std::vector<std::uint32_t>>();
  std::uint32_t next_id = 0;

  static float row_height(std::uint32_t id);
  List render(Window& window, Context<LongListView>& cx);
  // New rows at the end (the list follows them while it follows its end).
  void append_rows(std::size_t count);
  // New rows above everything; the rows in view stay where they are.
  void insert_rows_above(std::size_t count);
};

AnyView make_long_list(App& app);
AnyView make_uniform_list(App& app);
AnyView make_motion(App& app);

// What a list or motion view does while it is shown in a window: rows
// stream into the long list, the uniform list jumps between items, the
// spring changes sides. None for the other views.
std::optional<Task<void>> start_list_demo(App& app, std::string_view view, AnyWindowHandle window);

}  // namespace fendrel::demo
