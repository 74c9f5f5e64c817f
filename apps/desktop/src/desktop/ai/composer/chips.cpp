// The chips of a draft's (or a sent message's) attachments, the quick-action
// tag, and the tag and tile pieces the composer builds from.
#include <string>

#include "base/text.h"
#include "desktop/ai/actions/actions.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/options/options.h"
#include "desktop/ai/work/work.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;

// Images don't get here from context_chips, which draws them as tiles first; any kind without a
// symbol of its own falls back to the file symbol.
Symbol chips_symbol(protocol::AttachmentKind kind) {
  switch (kind) {
    case protocol::AttachmentKind::Folder:
      return Symbol::Folder;
    case protocol::AttachmentKind::Skill:
      return Symbol::WandSparkles;
    default:
      return Symbol::File;
  }
}

}  // namespace

namespace composer {

// Just the shell of a chip: callers add their content, and padding and gap where they need them.
// It doesn't shrink in a crowded row, yet it is never wider than its parent, so a long label can't
// push it out.
fendrel::Div tag(const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  s.align_items = fendrel::AlignItems::Center;
  s.size.height = fendrel::Length(fendrel::px(28));
  s.max_size.width = fendrel::Length(fendrel::relative(1));
  s.background = fendrel::Fill(palette.hover);
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
  s.flex_shrink = 0.0f;
  return made;
}

// As tall as the tag it sits in, 28 px, so that the whole right end of a chip can be clicked
// though the icon is only 12 px. The caller attaches the click handler.
Button tag_remove(fendrel::ElementId id, const char* tooltip) {
  Button button = tavrolith_ui::components::icon_button(std::move(id), fendrel::SharedString(tooltip), Symbol::Close)
                      .icon_size(fendrel_component::styled::ComponentSize::custom(fendrel::px(12)))
                      .tooltip(fendrel::SharedString(tooltip));
  button.style().size =
      fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(24)), fendrel::Length(fendrel::px(28))};
  button.style().flex_shrink = 0.0f;
  return button;
}

// The button itself has no padding. The content inside fills it and carries the padding, border
// and rounded corners. The caller adds the click handler to what is returned.
Button context_tile(fendrel::ElementId id, Symbol symbol, const char* title, std::optional<std::string> subtitle,
                    bool chosen, const tavrolith_ui::theme::Palette& palette, bool disabled) {
  fendrel::Div top = flex(fendrel::FlexDirection::Row, 4);
  top.style().justify_content = fendrel::AlignContent::SpaceBetween;
  top.style().align_items = fendrel::AlignItems::Center;
  top = auto(std::move(top)).child(options::badge(options::symbol_badge(symbol)));
  if (chosen)
    top = auto(std::move(top)).child(auto(tavrolith_ui::components::icon(Symbol::Check))
                                         .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(14)),
                                                                              fendrel::Length(fendrel::px(14))}));
  fendrel::Div words = flex(fendrel::FlexDirection::Column, 2);
  fendrel::Div heading = line(title, 13, palette.text);
  heading.style().text.font_weight = fendrel::FontWeight{500};
  // Dropping the explicit colour leaves the text to the colour around it, where palette.text would
  // keep a disabled tile looking active. The subtitle is treated the same way.
  if (disabled)
    heading.style().text.color.reset();
  words = auto(std::move(words)).child(std::move(heading));
  if (subtitle) {
    fendrel::Div below = line(std::move(*subtitle), 11, palette.muted);
    if (disabled)
      below.style().text.color.reset();
    words = auto(std::move(words)).child(std::move(below));
  }
  fendrel::Div content = flex(fendrel::FlexDirection::Column, 0);
  {
    fendrel::StyleRefinement& s = content.style();
    s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::relative(1)),
                                                      fendrel::Length(fendrel::relative(1))};
    s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(10)));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
    s.border_color = palette.border;
    s.justify_content = fendrel::AlignContent::SpaceBetween;
    s.align_items = fendrel::AlignItems::Stretch;
  }
  content = auto(std::move(content)).child(std::move(top)).child(std::move(words));
  // Still right although the text was moved out above: moving from *subtitle empties the string
  // but leaves the optional engaged.
  const bool described = subtitle.has_value();
  Button tile = Button(std::move(id))
                    .ghost()
                    .disabled(disabled)
                    .accessibility_label(fendrel::SharedString(title))
                    .child(std::move(content));
  fendrel::StyleRefinement& s = tile.style();
  // Growing from a basis of zero with no minimum width gives the tiles of a row equal shares
  // whatever their words: three tiles in 288 px with two gaps of 4 get 280 / 3, about 93 px each.
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = fendrel::Length(fendrel::px(0));
  s.min_size.width = fendrel::Length(fendrel::px(0));
  // The height is fixed by whether there is a subtitle, so tiles of the same kind line up even if
  // their text differs.
  s.size.height = fendrel::Length(fendrel::px(described ? 84.0f : 68.0f));
  s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(0)));
  if (chosen)
    s.background = fendrel::Fill(palette.active);
  return tile;
}

}  // namespace composer

// Serves the editable draft as well as sent messages. editable adds the remove buttons and sets
// the height limit and the fade colour. prefix starts the element ids, as in "ai-context-0" and
// "ai-context-list", so two lists drawn at the same time need different prefixes.
fendrel::AnyElement Ai::context_chips(const std::vector<protocol::Attachment>& attachments, std::string_view prefix,
                                      bool editable, std::optional<fendrel::AnyElement> leading, Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  fendrel::Div row = fendrel::div();
  {
    fendrel::StyleRefinement& s = row.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.flex_wrap = fendrel::FlexWrap::Wrap;
    s.align_items = fendrel::AlignItems::Center;
    s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(6)),
                                                             fendrel::DefiniteLength(fendrel::px(6))};
    // 62 px is exactly two rows of chips, 28 + 6 + 28. In a sent message 120 px holds three rows
    // with their gaps, 102 px, and the top 18 px of a fourth. Anything beyond that scrolls.
    s.max_size.height = fendrel::Length(fendrel::px(editable ? 62.0f : 120.0f));
    s.overflow.y = fendrel::Overflow::Scroll;
    s.flex_shrink = 0.0f;
  }
  // Goes in before the attachments, so it stays first when the row wraps.
  if (leading)
    row.push_child(std::move(*leading));
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const protocol::Attachment& attachment = attachments[i];
    // Images take their index from the same loop, so i is the position in the whole list for tiles
    // and chips alike.
    if (attachment.kind == protocol::AttachmentKind::Image) {
      row.push_child(image_tile(attachment, prefix, i, editable, cx));
      continue;
    }
    fendrel::Div chip = composer::tag(palette);
    Button open = Button(fendrel::ElementId::name(fendrel::SharedString(std::string(prefix) + "-" + std::to_string(i))))
                      .ghost()
                      .icon(tavrolith_ui::components::icon(chips_symbol(attachment.kind)))
                      .icon_size(fendrel_component::styled::ComponentSize::custom(fendrel::px(14)))
                      .label(work::one_line(base::unicode::show_hidden(attachment.label()), 120))
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [attachment](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                            // The handler has its own copy of the attachment, so a click previews
                            // the one that was drawn even if the list has changed since. The
                            // mention list is closed first, and the details are scrolled to the
                            // end.
                            ai.mentions.close();
                            ai.previewed_attachment = attachment;
                            if (ai.selected < ai.threads.size())
                              ai.threads[ai.selected].details_scroll.scroll_to_bottom();
                            icx.notify();
                          }));
    // An attachment without a path gets no tooltip rather than an empty one.
    if (!attachment.path.empty())
      open = auto(std::move(open)).tooltip(fendrel::SharedString(work::one_line(attachment.path.string(), 400)));
    {
      fendrel::StyleRefinement& s = open.style();
      s.size.height = fendrel::Length(fendrel::px(28));
      s.max_size.width = fendrel::Length(fendrel::px(260));
      s.min_size.width = fendrel::Length(fendrel::px(0));
      s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
      s.padding.left = fendrel::DefiniteLength(fendrel::px(8));
      // The remove button follows directly on an editable chip, so less space is needed on the
      // right.
      if (editable)
        s.padding.right = fendrel::DefiniteLength(fendrel::px(4));
    }
    chip = auto(std::move(chip)).child(std::move(open));
    if (editable) {
      chip = auto(std::move(chip))
                 .child(composer::tag_remove(tavrolith_ui::components::convert::element_id(std::pair<const char*, std::size_t>{"ai-context-remove", i}), "Remove attachment")
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [i](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                  // The handler keeps an index and not the attachment, and the
                                  // list may be shorter by the time of the click; erasing past its
                                  // end would be undefined. Removing 1 from A, B, C moves C to
                                  // index 1, and the notify below redraws the chips with their new
                                  // indices.
                                  if (ai.selected < ai.threads.size() && i < ai.threads[ai.selected].attachments.size())
                                    ai.threads[ai.selected].attachments.erase(
                                        ai.threads[ai.selected].attachments.begin() + static_cast<std::ptrdiff_t>(i));
                                  // Cleared whichever attachment was removed, so that a preview
                                  // can't stay open for one that is no longer in the draft.
                                  ai.previewed_attachment.reset();
                                  icx.notify();
                                })));
    }
    row.push_child(fendrel::into_any_element(std::move(chip)));
  }
  // The edges fade into what the row stands on: the composer's row on the
  // panel's canvas, a sent prompt's inside its card-coloured bubble.
  return fendrel::into_any_element(tavrolith_ui::soft::soft_scroll(
      std::move(row).id(fendrel::ElementId::name(fendrel::SharedString(std::string(prefix) + "-list"))),
      editable ? palette.center : palette.card));
}

// Reads threads[selected] directly, so it may only be called while a thread is selected. It puts
// the quick action's tag, the draft's attachments and the loading line into one column.
fendrel::AnyElement Ai::chips_row(Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  const Thread& thread = threads[selected];
  std::optional<fendrel::AnyElement> leading;
  if (thread.action) {
    // The tag's icon and label come from the matching row of the action table. An action with no
    // row there yields no tag, though it still counts as part of the draft in menu_state.
    for (const actions::ActionRow& row : actions::rows()) {
      if (row.action != *thread.action)
        continue;
      fendrel::Div tag = composer::tag(palette);
      // tag() sets neither padding nor gap. An attachment chip gets its padding from the button
      // inside, but here the icon and label sit in the tag itself.
      tag.style().padding.left = fendrel::DefiniteLength(fendrel::px(8));
      tag.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(6)),
                                                                         fendrel::DefiniteLength(fendrel::px(6))};
      tag = auto(std::move(tag))
                .child(tavrolith_ui::components::icon(row.icon))
                .child(composer::line(std::string(row.label), 12, palette.text))
                .child(composer::tag_remove(composer::named("ai-action-clear"), "Remove quick action")
                           .on_click(cx.template listener<fendrel::ClickEvent>(
                               [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                 if (ai.selected < ai.threads.size())
                                   ai.threads[ai.selected].action.reset();
                                 // The clicked button disappears together with the tag, so the
                                 // keyboard is given back to the composer.
                                 ai.focus_thread(w, icx);
                                 icx.notify();
                               })));
      leading = fendrel::into_any_element(std::move(tag));
    }
  }
  fendrel::Div column = composer::flex(fendrel::FlexDirection::Column, 4);
  column.style().flex_shrink = 0.0f;
  // Called even with no attachments, since the row may hold the action tag alone.
  column = auto(std::move(column)).child(context_chips(thread.attachments, "ai-context", true, std::move(leading), cx));
  // staging is a count, so the line stays until the last attachment is ready. During that time
  // entry_enabled refuses both stashing and steering.
  if (thread.staging > 0) {
    fendrel::Div loading = fendrel::div();
    loading.push_child(fendrel::into_any_element(
        tavrolith_ui::soft::loading_text(5, fendrel::SharedString::from_static("Preparing attachments…"), cx.app())));
    column = auto(std::move(column)).child(std::move(loading).id("ai-context-loading"));
  }
  return fendrel::into_any_element(std::move(column));
}

}  // namespace desktop::ai
