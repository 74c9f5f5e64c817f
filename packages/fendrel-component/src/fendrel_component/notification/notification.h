// One message for the user, shown as a toast: an optional icon, a title, a
// message, optional extra content, an optional action button and a close
// button, on a floating card that slides and fades in and out. The caller
// builds a `Notification` value and hands it to the window
// (`WindowExt::push_notification`); the window's notification list keeps it
// in an entity, decides where and how long it shows, and removes it. The
// notification itself only draws and asks to be closed (`DismissRequest`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/toast/toast_manager.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace fendrel_component::notification {

using fendrel_base::toast::ToastPhase;
using theme::NotificationDelivery;

// A type's identity with a readable name that no other type shares in this
// process (two types of one name, as in two anonymous namespaces, get "#2",
// "#3" … in the order they are first named). Equality and hash follow the
// identity alone. Plain value.
class NotificationTypeId {
 public:
  template <class T>
  static NotificationTypeId of() {
    const fendrel::TypeId id = fendrel::TypeId::of<T>();
    return NotificationTypeId(id, unique_name(id, fendrel::type_name<T>()));
  }

  fendrel::TypeId id() const { return m_id; }
  const fendrel::SharedString& name() const { return m_name; }

  friend bool operator==(const NotificationTypeId& a, const NotificationTypeId& b) { return a.m_id == b.m_id; }

 private:
  NotificationTypeId(fendrel::TypeId id, fendrel::SharedString name) : m_id(id), m_name(std::move(name)) {}
  static fendrel::SharedString unique_name(fendrel::TypeId id, const std::string& name);

  fendrel::TypeId m_id;
  fendrel::SharedString m_name;
};

// A notification's identity in its window: a type alone (one notification
// of that type at a time) or a type and a key (one per pair). Equality and
// hash are structural. Plain value.
class NotificationId {
 public:
  enum class Kind : std::uint8_t { Id, IdAndElementId };

  static NotificationId of_type(NotificationTypeId type) { return NotificationId(std::move(type), std::nullopt); }
  static NotificationId with_key(NotificationTypeId type, fendrel::ElementId key) {
    return NotificationId(std::move(type), std::move(key));
  }
  template <class T>
  static NotificationId of_type() {
    return of_type(NotificationTypeId::of<T>());
  }
  template <class T>
  static NotificationId with_key(fendrel::ElementId key) {
    return with_key(NotificationTypeId::of<T>(), std::move(key));
  }
  // A fresh id: the notifications' own private type and a new random UUID
  // (version 4) as a `Name` key in its 36-character lower-case form.
  static NotificationId fresh();

  Kind kind() const { return m_key ? Kind::IdAndElementId : Kind::Id; }
  const NotificationTypeId& type() const { return m_type; }
  fendrel::TypeId type_id() const { return m_type.id(); }
  const std::optional<fendrel::ElementId>& key() const { return m_key; }

  // The id as text, the same for equal ids and different for different
  // ones: "Id(<type>)" or "IdAndElementId(<type>, <key>)", the key written as
  // its form and payload ("Name(abc)", "NamedInteger(row, 3)", "Path(a, b)"
  // …), with a backslash before every "\", ",", "(", ")" and quote of a
  // name or text inside. The toast stacks key their items by it and the
  // desktop notifications are sent under it.
  std::string text() const;

  friend bool operator==(const NotificationId& a, const NotificationId& b) {
    return a.m_type == b.m_type && a.m_key == b.m_key;
  }

 private:
  NotificationId(NotificationTypeId type, std::optional<fendrel::ElementId> key)
      : m_type(std::move(type)), m_key(std::move(key)) {}

  NotificationTypeId m_type;
  std::optional<fendrel::ElementId> m_key;
};

// The kinds that pick a toast's icon and its colour. The order is part of
// the interface.
enum class NotificationType : std::uint8_t {
  Info = 0,
  Success = 1,
  Warning = 2,
  Error = 3,
};

// The icon of a type.
icon::IconName notification_type_icon(NotificationType type);

// What a notification emits when the user asks to close it. The list it is
// in closes it; nothing else happens.
struct DismissRequest {};

class Notification;

using NotificationActionBuilder =
    std::shared_ptr<const std::function<button::Button(Notification&, fendrel::Window&, fendrel::Context<Notification>&)>>;
using NotificationContentBuilder =
    std::shared_ptr<const std::function<fendrel::AnyElement(Notification&, fendrel::Window&, fendrel::Context<Notification>&)>>;
using NotificationClickHandler =
    std::shared_ptr<const std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>>;
using NotificationCloseHandler = std::shared_ptr<const std::function<void(fendrel::Window&, fendrel::App&)>>;

// The fixed motion of a toast.
inline constexpr fendrel::Duration k_notification_enter_duration = std::chrono::milliseconds(400);
inline constexpr fendrel::Duration k_notification_leave_duration = std::chrono::milliseconds(200);
// How far a toast at a top or bottom anchor travels in and out.
inline constexpr float k_notification_slide_distance = 96;

// A toast's motion at eased progress `t` (0 … 1) of its current animation:
// opacity, vertical offset and the factor of its shadows. Plain value.
struct NotificationMotion {
  float opacity = 1;
  float offset_y = 0;
  float shadow_factor = 1;

  friend bool operator==(const NotificationMotion&, const NotificationMotion&) = default;
};
NotificationMotion notification_motion(fendrel::AnchorCorner anchor, bool leaving, float t);

// A component value built with chained settings, then an entity that
// renders (the list keeps it). Builders and handlers are shared, so a copy
// of a handler outlives the notification.
//
// Threading: main-thread-only.
class Notification : public fendrel::Styled<Notification> {
 public:
  using Cx = fendrel::Context<Notification>;

  // No title, message, icon, action or content; hides by itself; entering;
  // the theme's delivery and placement; a fresh id.
  Notification();
  Notification(Notification&&) noexcept = default;
  Notification& operator=(Notification&&) noexcept = default;

  static Notification success(fendrel::SharedString message) {
    return Notification().message(std::move(message)).with_type(NotificationType::Success);
  }
  static Notification error(fendrel::SharedString message) {
    return Notification().message(std::move(message)).with_type(NotificationType::Error);
  }

  Notification&& message(fendrel::SharedString message) && {
    m_message = std::move(message);
    return std::move(*this);
  }
  Notification&& message(std::string_view message) && {
    return std::move(*this).message(fendrel::SharedString(message));
  }
  Notification&& title(fendrel::SharedString title) && {
    m_title = std::move(title);
    return std::move(*this);
  }
  Notification&& title(std::string_view title) && { return std::move(*this).title(fendrel::SharedString(title)); }
  Notification&& with_type(NotificationType type) && {
    m_type = type;
    return std::move(*this);
  }
  // One notification of type T at a time.
  template <class T>
  Notification&& id() && {
    m_id = NotificationId::of_type<T>();
    return std::move(*this);
  }
  // One notification per (T, key).
  template <class T>
  Notification&& id_with_key(fendrel::ElementId key) && {
    m_id = NotificationId::with_key<T>(std::move(key));
    return std::move(*this);
  }
  Notification&& with_id(NotificationId id) && {
    m_id = std::move(id);
    return std::move(*this);
  }
  // `builder(Notification&, Window&, Context<Notification>&)` gives the
  // action button on every render; a toast with an action stays until
  // closed.
  template <class F>
  Notification&& action(F&& builder) && {
    m_action = std::make_shared<const typename NotificationActionBuilder::element_type>(std::forward<F>(builder));
    m_autohide = false;
    return std::move(*this);
  }
  // `builder(Notification&, Window&, Context<Notification>&)` gives extra
  // content under the message on every render.
  template <class F>
  Notification&& content(F&& builder) && {
    m_content = std::make_shared<const typename NotificationContentBuilder::element_type>(std::forward<F>(builder));
    return std::move(*this);
  }
  // Shown only while no type is set.
  Notification&& icon(icon::Icon icon) && {
    m_icon = std::move(icon);
    return std::move(*this);
  }
  // `handler(const ClickEvent&, Window&, App&)` after a click on the toast
  // asked to close it; also run when the desktop notification is activated.
  template <class F>
  Notification&& on_click(F&& handler) && {
    m_on_click = std::make_shared<const typename NotificationClickHandler::element_type>(std::forward<F>(handler));
    return std::move(*this);
  }
  // `handler(Window&, App&)` once the toast has left.
  template <class F>
  Notification&& on_close(F&& handler) && {
    m_on_close = std::make_shared<const typename NotificationCloseHandler::element_type>(std::forward<F>(handler));
    return std::move(*this);
  }
  Notification&& autohide(bool autohide) && {
    m_autohide = autohide;
    return std::move(*this);
  }
  Notification&& delivery(NotificationDelivery delivery) && {
    m_delivery = delivery;
    return std::move(*this);
  }
  Notification&& placement(fendrel::AnchorCorner placement) && {
    m_placement = placement;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }

  // Reading ---------------------------------------------------------------

  const NotificationId& id() const { return m_id; }
  const std::optional<fendrel::SharedString>& title() const { return m_title; }
  const std::optional<fendrel::SharedString>& message() const { return m_message; }
  const std::optional<icon::Icon>& custom_icon() const { return m_icon; }
  const NotificationActionBuilder& action_builder() const { return m_action; }
  const NotificationContentBuilder& content_builder() const { return m_content; }
  const NotificationClickHandler& click_handler() const { return m_on_click; }
  const NotificationCloseHandler& close_handler() const { return m_on_close; }
  std::optional<NotificationType> notification_type() const { return m_type; }
  bool autohides() const { return m_autohide; }
  ToastPhase phase() const { return m_phase; }
  std::optional<NotificationDelivery> chosen_delivery() const { return m_delivery; }
  std::optional<fendrel::AnchorCorner> chosen_placement() const { return m_placement; }

  // The icon drawn: the type's (in its colour) over a custom one; none
  // with neither.
  std::optional<icon::Icon> shown_icon(const theme::Theme& theme) const;
  // The placement, else the theme's.
  fendrel::AnchorCorner anchor(const theme::Theme& theme) const;

  // Written by the list only, which then notifies the entity.
  void set_phase(ToastPhase phase) { m_phase = phase; }

  // Rendering ---------------------------------------------------------------

  // The toast, sliding and fading per `notification_motion`.
  fendrel::AnyElement render(fendrel::Window& window, Cx& cx);
  // The card at rest, without the motion; what `render` animates.
  fendrel::Stateful<fendrel::Div> render_card(fendrel::Window& window, Cx& cx);
  // The close button in its corner, shown while the pointer is over the card.
  fendrel::AnyElement render_close_area(Cx& cx);

 private:
  NotificationId m_id;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::SharedString> m_title;
  std::optional<fendrel::SharedString> m_message;
  std::optional<icon::Icon> m_icon;
  NotificationActionBuilder m_action;
  NotificationContentBuilder m_content;
  NotificationClickHandler m_on_click;
  NotificationCloseHandler m_on_close;
  std::optional<NotificationType> m_type;
  bool m_autohide = true;
  ToastPhase m_phase = ToastPhase::Entering;
  std::optional<NotificationDelivery> m_delivery;
  std::optional<fendrel::AnchorCorner> m_placement;
};

}  // namespace fendrel_component::notification

template <>
struct std::hash<fendrel_component::notification::NotificationTypeId> {
  std::size_t operator()(const fendrel_component::notification::NotificationTypeId& id) const noexcept {
    return id.id().hash();
  }
};

template <>
struct std::hash<fendrel_component::notification::NotificationId> {
  std::size_t operator()(const fendrel_component::notification::NotificationId& id) const noexcept;
};
