// A notification's identity and its text, its builders' defaults, and the
// drawing and motion of its toast.
#include "fendrel_component/notification/notification.h"

#include <uuid/uuid.h>

#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/toast/toast.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/styled/popup_skin.h"

namespace fendrel_component::notification {

using namespace fendrel;

namespace {

// The private type of the ids that `Notification` makes for itself.
struct NotificationFreshId {};

// The names handed out so far, by identity, and which identity holds each
// name. Guarded: type names may be asked for from any thread.
struct NotificationTypeNames {
  std::mutex mutex;
  std::unordered_map<TypeId, SharedString, decltype([](TypeId id) { return id.hash(); })> by_type;
  std::unordered_map<std::string, std::size_t> taken;
};

NotificationTypeNames& notification_type_names() {
  static NotificationTypeNames names;
  return names;
}

// `text` with a backslash before each character that the id text uses as
// punctuation, and each byte that starts no well-formed UTF-8 character
// written as "\xHH", so that two texts are equal only when the originals are.
void notification_escape_into(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\\' || c == ',' || c == '(' || c == ')' || c == '"' || c == '\'') {
      out.push_back('\\');
      out.push_back(c);
      ++at;
      continue;
    }
    if (std::optional<base::unicode::CodePoint> character = base::unicode::decode(text, at)) {
      out.append(text.substr(at, character->length));
      at += character->length;
    } else {
      out.append(fmt::format("\\x{:02x}", static_cast<unsigned char>(c)));
      ++at;
    }
  }
}

// A path's components as the element id compares them: rooted or not, the
// runs between separators without empty runs and without "." after a
// separator.
void notification_write_path(std::string& out, std::string_view path) {
  bool first = true;
  auto separate = [&] {
    if (!first)
      out.append(", ");
    first = false;
  };
  if (!path.empty() && path.front() == '/') {
    separate();
    out.push_back('/');
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view run = path.substr(start, end - start);
    if (!run.empty() && !(run == "." && start > 0)) {
      separate();
      notification_escape_into(out, run);
    }
    start = end + 1;
  }
}

void notification_write_element_id(std::string& out, const ElementId& id) {
  const ElementId::Value& value = id.value();
  switch (id.kind()) {
    case ElementIdKind::View:
      out.append(fmt::format("View({})", std::get<0>(value).as_u64()));
      return;
    case ElementIdKind::Integer:
      out.append(fmt::format("Integer({})", std::get<1>(value)));
      return;
    case ElementIdKind::Name:
      out.append("Name(");
      notification_escape_into(out, std::get<2>(value).view());
      out.push_back(')');
      return;
    case ElementIdKind::Uuid:
      out.append(fmt::format("Uuid({})", id.text()));
      return;
    case ElementIdKind::FocusHandle:
      out.append(fmt::format("FocusHandle({})", std::get<4>(value).as_u64()));
      return;
    case ElementIdKind::NamedInteger: {
      const ElementId::NamedInteger& named = std::get<5>(value);
      out.append("NamedInteger(");
      notification_escape_into(out, named.name.view());
      out.append(fmt::format(", {})", named.number));
      return;
    }
    case ElementIdKind::Path:
      out.append("Path(");
      notification_write_path(out, std::get<6>(value)->native());
      out.push_back(')');
      return;
    case ElementIdKind::CodeLocation: {
      const ElementId::CodeLocation& location = std::get<7>(value);
      out.append("CodeLocation(");
      notification_escape_into(out, location.file);
      out.append(fmt::format(", {}, {})", location.line, location.column));
      return;
    }
    case ElementIdKind::NamedChild: {
      const ElementId::NamedChild& child = std::get<8>(value);
      out.append("NamedChild(");
      notification_write_element_id(out, *child.parent);
      out.append(", ");
      notification_escape_into(out, child.name.view());
      out.push_back(')');
      return;
    }
    case ElementIdKind::OpaqueId:
      out.append(fmt::format("OpaqueId({:02x})", fmt::join(std::get<9>(value).bytes, "")));
      return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Identity

SharedString NotificationTypeId::unique_name(TypeId id, const std::string& name) {
  NotificationTypeNames& names = notification_type_names();
  std::lock_guard lock(names.mutex);
  if (auto found = names.by_type.find(id); found != names.by_type.end())
    return found->second;
  std::size_t& uses = names.taken[name];
  ++uses;
  SharedString unique(uses == 1 ? name : fmt::format("{}#{}", name, uses));
  names.by_type.emplace(id, unique);
  return unique;
}

NotificationId NotificationId::fresh() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  char text[37];
  uuid_unparse_lower(bytes, text);
  return with_key<NotificationFreshId>(ElementId::name(SharedString(std::string_view(text, 36))));
}

std::string NotificationId::text() const {
  std::string out;
  out.append(m_key ? "IdAndElementId(" : "Id(");
  notification_escape_into(out, m_type.name().view());
  if (m_key) {
    out.append(", ");
    notification_write_element_id(out, *m_key);
  }
  out.push_back(')');
  return out;
}

icon::IconName notification_type_icon(NotificationType type) {
  switch (type) {
    case NotificationType::Info:
      return icon::IconName::Info;
    case NotificationType::Success:
      return icon::IconName::CircleCheck;
    case NotificationType::Warning:
      return icon::IconName::TriangleAlert;
    case NotificationType::Error:
      return icon::IconName::CircleX;
  }
  return icon::IconName::Info;
}

static Hsla notification_type_color(NotificationType type, const theme::ThemeColor& colors) {
  switch (type) {
    case NotificationType::Info:
      return colors.info_background;
    case NotificationType::Success:
      return colors.success_background;
    case NotificationType::Warning:
      return colors.warning_background;
    case NotificationType::Error:
      return colors.danger_background;
  }
  return colors.info_background;
}

// ---------------------------------------------------------------------------
// Motion

NotificationMotion notification_motion(AnchorCorner anchor, bool leaving, float t) {
  if (!(t >= 0))
    t = 0;
  if (t > 1)
    t = 1;
  // How far the toast still is from its place: shrinking while it comes in,
  // growing while it goes out.
  const float away = leaving ? t : 1 - t;
  float direction = 0;
  switch (anchor) {
    case AnchorCorner::TopLeft:
    case AnchorCorner::TopRight:
    case AnchorCorner::TopCenter:
      direction = -1;
      break;
    case AnchorCorner::BottomLeft:
    case AnchorCorner::BottomRight:
    case AnchorCorner::BottomCenter:
      direction = 1;
      break;
    case AnchorCorner::LeftCenter:
    case AnchorCorner::RightCenter:
      break;
  }
  const float shown = 1 - away;
  return NotificationMotion{shown, direction * k_notification_slide_distance * away, shown * shown * shown};
}

// ---------------------------------------------------------------------------
// The notification

Notification::Notification() : m_id(NotificationId::fresh()) {}

std::optional<icon::Icon> Notification::shown_icon(const theme::Theme& theme) const {
  if (m_type)
    return icon::Icon(notification_type_icon(*m_type)).text_color(notification_type_color(*m_type, theme.colors));
  return m_icon;
}

AnchorCorner Notification::anchor(const theme::Theme& theme) const {
  return m_placement.value_or(theme.notification.placement);
}

AnyElement Notification::render_close_area(Cx& cx) {
  Div close_area = div();
  close_area.style().position = Position::Absolute;
  close_area.style().inset.top = Length(rems(0.25f));
  close_area.style().inset.right = Length(rems(0.25f));
  close_area.style().visibility = Visibility::Hidden;
  static_cast<void>(std::move(close_area).group_hover("", [](StyleBuilder s) {
    s.style().visibility = Visibility::Visible;
    return s;
  }));
  close_area.push_child(into_any_element(
      button::Button(ElementId::name(SharedString::from_static("close")))
          .icon(icon::IconName::Close)
          .ghost()
          .xsmall()
          .accessibility_label(SharedString::from_static("Close"))
          .on_click(cx.listener<ClickEvent>([](Notification&, const ClickEvent&, Window&, Cx& cx) {
            cx.app().set_propagate_event(false);
            cx.emit(DismissRequest{});
          }))));
  return into_any_element(std::move(close_area));
}

Stateful<Div> Notification::render_card(Window& window, Cx& cx) {
  App& app = cx.app();
  // 1. Content and the action button, built anew every frame.
  std::optional<AnyElement> content;
  if (m_content)
    content.emplace((*m_content)(*this, window, cx));
  std::optional<button::Button> action;
  if (m_action) {
    action.emplace((*m_action)(*this, window, cx).small());
    action->style().margin.right = Length(rems(0.875f));
  }
  const theme::Theme& theme = theme::Theme::global(app);
  // 2. The icon.
  std::optional<icon::Icon> shown = shown_icon(theme);

  // 4. The card.
  fendrel_base::toast::Toast toast =
      fendrel_base::toast::toast().id(ElementId::name(SharedString::from_static("notification")));
  StyleRefinement& style = toast.style();
  style.display = Display::Flex;
  style.flex_direction = FlexDirection::Row;
  style.align_items = AlignItems::Center;
  style.position = Position::Relative;
  style.size.width = Length(relative(1.0f));
  style.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  style.border_color = theme.colors.border;
  style.background = Fill(theme.tokens.popover_background.paint);
  style.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(theme.radius_lg));
  style.box_shadow = styled::toast_shadow(1);
  toast = styled::popup_skin(std::move(toast), app);
  StyleRefinement& padded = toast.style();
  padded.padding.top = DefiniteLength(rems(0.875f));
  padded.padding.bottom = DefiniteLength(rems(0.875f));
  padded.padding.left = DefiniteLength(rems(1));
  padded.padding.right = DefiniteLength(rems(1));
  padded.gap.width = DefiniteLength(rems(0.75f));
  padded.gap.height = DefiniteLength(rems(0.75f));
  padded.refine(m_style);

  // 5. The children: the icon, the text column, the action, the close area.
  const bool has_icon = shown.has_value();
  if (shown) {
    Div holder = div();
    holder.style().position = Position::Absolute;
    holder.style().inset.top = Length(px(18));
    holder.style().inset.left = Length(rems(1));
    holder.push_child(into_any_element(std::move(*shown)));
    toast.push_child(into_any_element(std::move(holder)));
  }
  Div column = div();
  {
    StyleRefinement& c = column.style();
    c.display = Display::Flex;
    c.flex_direction = FlexDirection::Column;
    c.flex_grow = 1.0f;
    c.flex_shrink = 1.0f;
    c.flex_basis = Length(relative(0.0f));
    c.overflow.x = Overflow::Hidden;
    c.overflow.y = Overflow::Hidden;
    if (has_icon)
      c.padding.left = DefiniteLength(rems(1.5f));
  }
  if (m_title) {
    Div title = div();
    title.style().text.font_size = rems(0.875f);
    title.style().text.font_weight = FontWeight{600};
    title.push_child(into_any_element(*m_title));
    column.push_child(into_any_element(std::move(title)));
  }
  if (m_message) {
    Div message = div();
    message.style().text.font_size = rems(0.875f);
    message.push_child(into_any_element(*m_message));
    column.push_child(into_any_element(std::move(message)));
  }
  if (content)
    column.push_child(std::move(*content));
  toast.push_child(into_any_element(std::move(column)));
  if (action)
    toast.push_child(into_any_element(std::move(*action)));

  // Every toast carries its close area; it shows while the card is hovered.
  toast.push_child(render_close_area(cx));

  Stateful<Div> card = std::move(toast).render(window, app);
  static_cast<void>(std::move(card).group("").occlude());
  // A screen reader announces the alert by its words, not by its id.
  if (m_title || m_message) {
    std::string label = m_title ? std::string(m_title->view()) : std::string();
    if (m_message)
      label += (label.empty() ? "" : ". ") + std::string(m_message->view());
    static_cast<void>(std::move(card).aria_label(SharedString(std::move(label))));
  }
  // To a reader the card is one object for as long as this notice shows:
  // its node moves when the card starts to leave (the motion restarts under
  // a new id), and a new object would be announced again as it goes. A
  // notice shown anew (a copy's, again) is a new entity, announced again.
  card.interactivity().extras().aria().author_id = SharedString("notification-" + to_string(cx.entity_id()));
  // 6. A click on the card closes it and runs the handler.
  if (m_on_click) {
    static_cast<void>(std::move(card).on_click(
        cx.listener<ClickEvent>([handler = m_on_click](Notification&, const ClickEvent& event, Window& window, Cx& cx) {
          cx.emit(DismissRequest{});
          (*handler)(event, window, cx.app());
        })));
  }
  // 7. A middle click (pressed and released) closes any toast.
  static_cast<void>(std::move(card).on_aux_click(
      cx.listener<ClickEvent>([](Notification&, const ClickEvent& event, Window&, Cx& cx) {
        const ClickEvent::Mouse* mouse = event.mouse();
        if (mouse && mouse->down.button == MouseButton::Middle && mouse->up.button == MouseButton::Middle)
          cx.emit(DismissRequest{});
      })));
  return card;
}

AnyElement Notification::render(Window& window, Cx& cx) {
  App& app = cx.app();
  const theme::Theme& theme = theme::Theme::global(app);
  const AnchorCorner anchor = this->anchor(theme);
  std::optional<std::vector<BoxShadow>> skin_shadows = styled::popup_skin_shadow(app);
  const bool leaving = m_phase == ToastPhase::Leaving;
  Stateful<Div> card = render_card(window, cx);
  // 8. The motion: restarted when the toast starts to leave, not when it
  // passes from entering to shown.
  Animation animation = Animation(leaving ? k_notification_leave_duration : k_notification_enter_duration)
                            .with_easing(fendrel_base::motion::cubic_bezier(0.25f, 0.1f, 0.25f, 1.0f));
  return into_any_element(with_animation(
      std::move(card), ElementId::named_integer(SharedString::from_static("slide-down"), leaving ? 1 : 0),
      std::move(animation),
      [anchor, leaving, skin_shadows = std::move(skin_shadows)](Stateful<Div> card, float t) {
        const NotificationMotion motion = notification_motion(anchor, leaving, t);
        StyleRefinement& style = card.style();
        style.opacity = motion.opacity;
        style.inset.top = Length(px(motion.offset_y));
        style.box_shadow = styled::popup_shadow(skin_shadows, motion.shadow_factor, &styled::toast_shadow);
        return card;
      }));
}

}  // namespace fendrel_component::notification

std::size_t std::hash<fendrel_component::notification::NotificationId>::operator()(
    const fendrel_component::notification::NotificationId& id) const noexcept {
  std::size_t seed = id.type_id().hash();
  if (id.key())
    seed ^= static_cast<std::size_t>(id.key()->hash()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}
