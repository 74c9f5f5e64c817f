// The "notifications" view. Every button pushes through the window
// (`WindowExt::push_notification`), as the program does; the toasts'
// handlers print what happened, so a person trying the view, and the
// window tests, can follow it.
#include "notifications_view.h"

#include <array>
#include <functional>
#include <vector>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/notification/notification.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using button::Button;
using notification::Notification;
using notification::NotificationDelivery;
using notification::NotificationType;

// The key the repeated pushes share.
struct NotificationsRepeated {};

// Writes one line to standard error and flushes it at once, so a reader of the stream sees it
// before the next event. The formatted string is a temporary that lives until the whole call ends,
// which keeps the c_str() pointer valid.
void notifications_log(std::string_view line) {
  std::fputs(fmt::format("notifications: {}\n", line).c_str(), stderr);
  std::fflush(stderr);
}

// `n` with handlers that log its clicks and its close under `name`.
Notification notifications_logged(Notification n, std::string name) {
  // The toast comes in by value and is moved through the builder chain. Each handler holds its own
  // copy of the name, because both run long after this function has returned.
  return std::move(n)
      .on_click([name](const ClickEvent&, Window&, App&) { notifications_log(fmt::format("clicked {}", name)); })
      .on_close([name](Window&, App&) { notifications_log(fmt::format("closed {}", name)); });
}

// Describes one button of a row. The maker runs anew on each click and is given the view's push
// count, this push included; only "Repeat" uses that number.
struct NotificationsButton {
  const char* label;
  std::function<Notification(int)> make;
};

// The view's state and drawing. A click raises the count, builds a toast with the button's maker,
// adds the logging handlers and pushes it to the window the click came from.
struct NotificationsView {
  // Counts the pushes of all buttons together, not per button. It is shown under the rows and
  // handed to each maker.
  int pushes = 0;

  // Takes the buttons by value because it moves each maker out into its click handler, leaving the
  // vector's entries spent.
  AnyElement row(std::vector<NotificationsButton> buttons, const char* prefix, Context<NotificationsView>& cx) {
    // Without shrinking, a row keeps its full height in a short window, so the button positions
    // that follow from the header's constants still hold.
    Div line = div().display(Display::Flex).flex_direction(FlexDirection::Row).flex_shrink(0.0f);
    line.style().gap.width = DefiniteLength(px(k_notifications_gap));
    line.style().size.height = Length(px(k_notifications_row_height));
    for (NotificationsButton& b : buttons) {
      // One name, such as "type Info", serves as element id, accessibility label and log name, so
      // a log line can be traced back to its button.
      const std::string name = fmt::format("{} {}", prefix, b.label);
      Button button =
          Button(ElementId::name(SharedString(name)))
              .label(b.label)
              .accessibility_label(SharedString(name))
              .small()
              .on_click([weak = cx.weak_entity(), make = std::move(b.make), name](const ClickEvent&, Window& window,
                                                                                   App& app) {
                // The handler holds only a weak handle and so does not keep the view alive. Once
                // the view is gone a click neither logs nor pushes.
                std::optional<Entity<NotificationsView>> self = weak.upgrade();
                if (!self)
                  return;
                // The count is raised and returned in one update, so the first click yields 1 and
                // the toast carries the same number the page shows. The notify redraws that
                // number.
                const int count = app.update_entity(*self, [](NotificationsView& v, Context<NotificationsView>& vcx) {
                  vcx.notify();
                  return ++v.pushes;
                });
                // Logged before the toast exists, so "pushed" comes ahead of the "clicked" and
                // "closed" lines of the same toast.
                notifications_log(fmt::format("pushed {}", name));
                Notification made = make(count);
                // The global is optional, so its presence is tested before it is read. The
                // override comes after the maker and so replaces the maker's own choice. auto(...)
                // moves the toast into a temporary, so the builder does not work on the object
                // being assigned to.
                if (app.has_global<NotificationsViewOptions>() && app.global<NotificationsViewOptions>().toasts_stay)
                  made = auto(std::move(made)).autohide(false);
                root::WindowExt::push_notification(window, app, notifications_logged(std::move(made), name));
              });
      // The fixed width and gap put the columns 128 px apart: the second button starts at 16 + 128
      // = 144, the fourth at 16 + 3 * 128 = 400.
      button.style().size.width = Length(px(k_notifications_button_width));
      line.push_child(into_any_element(std::move(button)));
    }
    return into_any_element(std::move(line));
  }

  // Rows are stacked without a gap, so row n, counted from 0, starts at 16 + n * 44; the delivery
  // row, the fifth, starts at 192. Adding or reordering rows here breaks the layout the header
  // describes.
  AnyElement render(Window&, Context<NotificationsView>& cx) {
    const theme::Theme& theme = theme::Theme::global(cx.app());
    Div page = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    page.style().size.width = Length(relative(1.0f));
    page.style().size.height = Length(relative(1.0f));
    page.style().padding.left = DefiniteLength(px(k_notifications_left));
    page.style().padding.top = DefiniteLength(px(k_notifications_top));
    page.style().text.font_family = theme.font_family;

    page.push_child(row({{"Info", [](int) { return Notification().title("Heads up").message("An agent wrote a plan.").with_type(NotificationType::Info); }},
                         {"Success", [](int) { return Notification::success(SharedString::from_static("The build passed.")); }},
                         {"Warning", [](int) { return Notification().title("Careful").message("The disk is almost full.").with_type(NotificationType::Warning); }},
                         {"Error", [](int) { return Notification::error(SharedString::from_static("The agent stopped with an error.")).title("Agent failed"); }}},
                        "type", cx));
    // The order decides which row and column each anchor gets, so it has to stay in step with the
    // list in the header.
    static constexpr std::array<std::pair<const char*, AnchorCorner>, 8> anchors{{
        {"Top left", AnchorCorner::TopLeft},
        {"Top centre", AnchorCorner::TopCenter},
        {"Top right", AnchorCorner::TopRight},
        {"Left centre", AnchorCorner::LeftCenter},
        {"Right centre", AnchorCorner::RightCenter},
        {"Bottom left", AnchorCorner::BottomLeft},
        {"Bottom centre", AnchorCorner::BottomCenter},
        {"Bottom right", AnchorCorner::BottomRight},
    }};
    // Two rows of four, clear of the toast stacks at the right.
    for (std::size_t half = 0; half < 2; ++half) {
      std::vector<NotificationsButton> at;
      // The first pass takes entries 0 to 3, the second 4 to 7.
      for (std::size_t i = half * 4; i < half * 4 + 4; ++i) {
        // Copies of the label pointer and the anchor go into the closure, so it refers to nothing
        // local to the loop. The label itself is a string literal and outlives everything.
        const auto [label, anchor] = anchors[i];
        at.push_back({label, [label, anchor](int) {
                        return Notification().title(label).message("A toast at this edge.").placement(anchor);
                      }});
      }
      page.push_child(row(std::move(at), "anchor", cx));
    }
    page.push_child(row({{"Action",
                          [](int) {
                            // The action is given as a callback that builds the button, not as a
                            // finished button. Its click only logs "undo".
                            return Notification()
                                .title("File deleted")
                                .message("notes.md was moved to the bin.")
                                .action([](Notification&, Window&, Notification::Cx&) {
                                  return Button(ElementId::name(SharedString::from_static("undo")))
                                      .label("Undo")
                                      .accessibility_label(SharedString::from_static("Undo"))
                                      .on_click([](const ClickEvent&, Window&, App&) { notifications_log("undo"); });
                                });
                          }},
                         {"Bare", [](int) { return Notification(); }},
                         {"Sticky", [](int) { return Notification().title("Stays").message("Close me yourself.").autohide(false); }},
                         {"Repeat",
                          [](int count) {
                            // The type serves as the key, so a repeated push replaces the toast
                            // before it. The number is the view's total: after two other pushes
                            // the first repeat shows 3.
                            return Notification()
                                .id<NotificationsRepeated>()
                                .title("Repeated")
                                .message(SharedString(fmt::format("Pushed {} times so far.", count)));
                          }}},
                        "kind", cx));
    page.push_child(row({{"In app", [](int) { return Notification().title("In the window").message("A toast only.").delivery(NotificationDelivery::InApp); }},
                         {"System", [](int) { return Notification().title("On the desktop").message("A desktop notice only.").delivery(NotificationDelivery::System); }},
                         {"Both", [](int) { return Notification().title("Both").message("A toast and a desktop notice.").delivery(NotificationDelivery::Both); }}},
                        "delivery", cx));
    // Stands below all rows, so its text can change without moving a button.
    Div count = div();
    count.style().text.color = theme.colors.muted_foreground;
    count.push_child(into_any_element(SharedString(fmt::format("{} pushed", pushes))));
    page.push_child(into_any_element(std::move(count)));
    return into_any_element(std::move(page));
  }
};

}  // namespace

// The options global is not read here but at each click, so it may be set or changed after the
// view is made.
AnyView make_notifications_view(App& app) {
  return AnyView(app.new_entity<NotificationsView>([](Context<NotificationsView>&) { return NotificationsView{}; }));
}

}  // namespace fendrel_component::gallery
