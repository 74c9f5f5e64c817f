// Key caps: formatting, the binding lookup and the cap's look.
#include "fendrel_component/kbd.h"

#include <array>
#include <span>
#include <vector>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "base/json/writer.h"
#include "base/saturate.h"
#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/keymap/keystroke_matcher.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::kbd {

using namespace fendrel;

namespace {

// `key` is compared exactly, case included, with the keystroke's key text; `shown` is written in
// its place.
struct KbdKeyName {
  std::string_view key;
  std::string_view shown;
};

// Keys whose shortcut name is not their own text with a capital.
constexpr std::array<KbdKeyName, 14> k_kbd_key_names{{
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"alt", "Alt"},
    {"ctrl", "Ctrl"},
    {"shift", "Shift"},
    {"cmd", k_system_key_name},
    {"enter", "Enter"},
    {"escape", "Esc"},
    {"delete", "Delete"},
    {"backspace", "Backspace"},
    {"pageup", "Page Up"},
    {"pagedown", "Page Down"},
}};

// Whether `text` reads whole as a context: identifiers and key=value pairs
// separated by white space. The context reader itself never fails (it keeps
// what it read and logs the rest), so the check is made before it.
bool kbd_context_readable(std::string_view text) {
  // Steps by whole characters, so malformed UTF-8 anywhere makes the text unreadable. An empty
  // text passes.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<base::unicode::CodePoint> c = base::unicode::decode(text, at);
    if (!c)
      return false;
    if (c->value != '=' && !base::unicode::is_white_space(c->value) && !is_identifier_char(c->value))
      return false;
    at += c->length;
  }
  return true;
}

// The common end of the lookups: the keymap's highest-precedence binding over `stack`, reduced to
// its first keystroke. None means either that nothing is bound or that the binding holds no
// keystrokes.
std::optional<Kbd> kbd_lookup(const Action& action, std::span<const KeyContext> stack, App& app) {
  std::optional<KeyBinding> binding = KeystrokeMatcher(*app.keymap()).highest_precedence_binding_for_action(action, stack);
  if (!binding)
    return std::nullopt;
  return Kbd::from_binding(*binding);
}

}  // namespace

// Only the first character is mapped; the rest is appended from its byte length on, so "éa"
// continues at byte 2. The result can be longer than the key.
std::string capitalise(std::string_view key) {
  const std::optional<base::unicode::CodePoint> first = base::unicode::decode(key, 0);
  if (!first)
    return std::string(key);
  icu::UnicodeString upper(static_cast<UChar32>(first->value));
  // The root locale keeps the result independent of the user's language; Turkish rules would turn
  // "i" into a dotted capital.
  upper.toUpper(icu::Locale::getRoot());
  std::string out;
  upper.toUTF8String(out);
  out.append(key.substr(first->length));
  return out;
}

std::optional<Kbd> Kbd::from_binding(const KeyBinding& binding) {
  // `front()` on an empty sequence is undefined, so this test has to come first.
  if (binding.keystrokes().empty())
    return std::nullopt;
  return Kbd(binding.keystrokes().front().inner());
}

std::optional<Kbd> Kbd::binding_for_action(const Action& action, std::optional<std::string_view> context,
                                           Window& window, App& app) {
  // A given context replaces the window's stack and is not added to it. One that cannot be read
  // falls through to the focused stack instead of ending the lookup.
  if (context && kbd_context_readable(*context)) {
    const std::array<KeyContext, 1> stack{KeyContext::parse(*context)};
    return kbd_lookup(action, stack, app);
  }
  const std::vector<KeyContext> stack = window.context_stack();
  return kbd_lookup(action, stack, app);
}

std::optional<Kbd> Kbd::global_binding_for_action(const Action& action, Window&, App& app) {
  const std::array<KeyContext, 1> stack{KeyContext()};
  return kbd_lookup(action, stack, app);
}

std::string Kbd::format(const Keystroke& stroke) {
  std::string out;
  // Each modifier brings its own "+", so the key's name can follow directly. The order of the
  // tests below fixes the order shown, whatever order the keys were pressed in.
  const auto add = [&](std::string_view part) {
    out.append(part);
    out.push_back('+');
  };
  if (stroke.modifiers.control)
    add("Ctrl");
  if (stroke.modifiers.alt)
    add("Alt");
  if (stroke.modifiers.shift)
    add("Shift");
  if (stroke.modifiers.platform)
    add(k_system_key_name);

  // Repaired before the table lookup, so everything below, the single-byte case included, works on
  // well-formed UTF-8.
  const std::string key = base::json::valid_utf8(stroke.key) ? stroke.key : base::json::lossy_utf8(stroke.key);
  // The table goes before the general rule, which would write "pageup" as "Pageup" and "escape" as
  // "Escape".
  for (const KbdKeyName& name : k_kbd_key_names) {
    if (key == name.key) {
      out.append(name.shown);
      return out;
    }
  }
  // One byte of well-formed UTF-8 is ASCII, so plain arithmetic is enough: "p" gives "P" and "/"
  // stays. Longer texts, a single two-byte letter included, go through `capitalise`: "tab" gives
  // "Tab".
  if (key.size() == 1) {
    const char c = key.front();
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  } else if (!key.empty()) {
    out.append(capitalise(key));
  }
  return out;
}

AnyElement Kbd::render(Window& window, App& app) && {
  std::string text = format(m_stroke);
  // The bare text leaves before any styling, so the outline and the caller's style apply only to
  // the boxed form.
  if (!m_appearance)
    return into_any_element(SharedString(text));

  const theme::Theme& theme = theme::Theme::global(app);
  Div cap = div();
  StyleRefinement& style = cap.style();
  style.text.color = theme.colors.muted_foreground;
  style.background = Fill(theme.tokens.muted_background.paint);
  if (m_outline) {
    style.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    style.border_color = theme.colors.border;
    // Replaces the muted fill set above, so this block must stay after it.
    style.background = Fill(theme.tokens.background.paint);
  }
  const DefiniteLength vertical(rems(0.125f));
  const DefiniteLength horizontal(rems(0.25f));
  style.padding.top = vertical;
  style.padding.bottom = vertical;
  style.padding.left = horizontal;
  style.padding.right = horizontal;
  style.min_size.width = Length(rems(1.25f));
  style.text.text_align = TextAlign::Center;
  // Half the theme's radius, as the cap is small: a radius of 8 gives 4.
  style.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(theme.radius.value() / 2)));
  style.text.line_height = relative(1.0f);
  style.text.font_size = rems(0.75f);
  style.text.white_space = WhiteSpace::Normal;
  // In a crowded flex row the cap keeps its width and its neighbours give way.
  style.flex_shrink = 0.0f;
  style.refine(m_style);
  (void)window;
  cap.push_child(into_any_element(SharedString(text)));
  return into_any_element(std::move(cap));
}

}  // namespace fendrel_component::kbd
