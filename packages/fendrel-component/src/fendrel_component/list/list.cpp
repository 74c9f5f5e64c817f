/*
 * Holds the parts of the list that do not depend on its delegate's type. The bindings turn keys
 * pressed in the "List" context into actions, which the list's root element listens for. The query
 * field's text goes through the trimming at each change, before it is compared with the last query
 * and searched. The empty view stands in when the delegate brings none.
 */
#include "fendrel_component/list/list.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "fendrel/keymap/binding.h"

namespace fendrel_component::list::list {

using namespace fendrel;

void init(App& app) {
  namespace actions = fendrel_base::actions;
  app.bind_keys({
      KeyBinding("escape", actions::Cancel(), "List"),
      KeyBinding("enter", actions::Confirm(false), "List"),
      KeyBinding("secondary-enter", actions::Confirm(true), "List"),
      KeyBinding("up", actions::SelectUp(), "List"),
      KeyBinding("down", actions::SelectDown(), "List"),
  });
}

namespace {

bool list_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string trimmed_query(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // The ICU macros take signed 32-bit offsets, so at most INT32_MAX bytes are kept.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  // Forwards past leading white space, then backwards past trailing white
  // space; a byte that starts no character ends the walk where it is.
  std::int32_t start = 0;
  while (start < length) {
    // U8_NEXT moves its offset before the character is known, so a copy is advanced and `start`
    // follows only past white space.
    std::int32_t at = start;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || !u_isUWhiteSpace(c))
      break;
    start = at;
  }
  std::int32_t end = length;
  // A text of white space alone has start == length by now, so the loop is skipped and the result
  // is empty.
  while (end > start) {
    std::int32_t at = end;
    UChar32 c = 0;
    U8_PREV(bytes, start, at, c);
    if (c < 0) {
      if (list_ascii_space(text[static_cast<std::size_t>(end - 1)]))
        --end;
      break;
    }
    if (!u_isUWhiteSpace(c))
      break;
    end = at;
  }
  return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

AnyElement default_empty_view(const App& app) {
  const theme::Theme& theme = theme::Theme::global(app);
  Div view = div();
  StyleRefinement& s = view.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Row;
  s.size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  s.align_items = AlignItems::Center;
  s.justify_content = AlignContent::Center;
  // The factor scales the theme's own alpha: 0.5 becomes 0.3.
  Hsla muted = theme.colors.muted_foreground;
  muted.a *= 0.6f;
  s.text.color = muted;
  icon::Icon inbox = icon::Icon(icon::IconName::Inbox).text_color(muted);
  inbox.style().size = SizeRefinement<Length>{Length(rems(3.0f)), Length(rems(3.0f))};
  view.push_child(into_any_element(std::move(inbox)));
  return into_any_element(std::move(view));
}

}  // namespace fendrel_component::list::list
