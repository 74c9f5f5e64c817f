// The notification's value: its ids and their texts, its builders, the icon
// it shows and its motion. Its toast in a window is in list_test.cpp.
#include "fendrel_component/notification/notification.h"

#include <cstddef>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/motion/easing.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::notification::testing {
namespace {

using namespace fendrel;

// Exercises notifications as plain values, with no window, clock or application. The id tests
// compare the equality, hash and text of one id with another's, so the two empty structs here
// serve only as type tags and are never constructed. The other tests chain builders on a temporary
// and read the result back through its accessors, or feed a table of inputs to one function and
// compare each output with its expected value. They share no fixture, so each test stands by
// itself.
struct BuildFinished {};
struct AgentWaiting {};

SharedString text(std::string_view value) { return SharedString(value); }

TEST(NotificationIdTest, FreshIdsNeverMeetAndCarryAVersionFourUuid) {
  const NotificationId a = Notification().id();
  const NotificationId b = Notification().id();
  EXPECT_NE(a, b);
  EXPECT_NE(a.text(), b.text());
  // Asserted rather than expected, because the next lines dereference the key and take its
  // SharedString alternative, and std::get throws on any other.
  ASSERT_EQ(a.kind(), NotificationId::Kind::IdAndElementId);
  ASSERT_EQ(a.key()->kind(), ElementIdKind::Name);
  const std::string uuid(std::get<SharedString>(a.key()->value()).view());
  // The third group must begin with 4, the version, and the fourth with 8, 9, a or b, the variant.
  // regex_match has to cover the whole string, so upper-case digits or surrounding braces fail
  // too.
  EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << uuid;
  // The fresh ids' type is none a caller can name.
  EXPECT_NE(a.type_id(), TypeId::of<BuildFinished>());
  // Since the types agree, the key alone keeps two fresh ids apart.
  EXPECT_EQ(a.type_id(), b.type_id());
}

TEST(NotificationIdTest, ATypeSharesAndAKeySeparates) {
  // Without a key the type is the whole id, so two separately built notifications meet in one id.
  // The list relies on this to replace a toast when the same type is pushed again.
  const NotificationId by_type = Notification().id<BuildFinished>().id();
  EXPECT_EQ(by_type, Notification().id<BuildFinished>().id());
  // Equal ids must hash alike, or a lookup in an unordered container would miss an entry that is
  // there.
  EXPECT_EQ(std::hash<NotificationId>{}(by_type), std::hash<NotificationId>{}(Notification().id<BuildFinished>().id()));
  EXPECT_NE(by_type, Notification().id<AgentWaiting>().id());
  const NotificationId keyed = Notification().id_with_key<BuildFinished>(ElementId::name(text("x"))).id();
  // A keyed id is not the bare id of its type, so neither kind of toast replaces the other.
  EXPECT_NE(by_type, keyed);
  EXPECT_NE(keyed, Notification().id_with_key<BuildFinished>(ElementId::name(text("y"))).id());
  EXPECT_EQ(keyed, Notification().id_with_key<BuildFinished>(ElementId::name(text("x"))).id());
  // Both carry the type, which closing by type compares.
  EXPECT_EQ(by_type.type_id(), TypeId::of<BuildFinished>());
  EXPECT_EQ(keyed.type_id(), TypeId::of<BuildFinished>());

  // The type's name as the text writes it: its punctuation escaped.
  std::string type;
  // Built from type_name because the spelling depends on the compiler. BuildFinished sits in an
  // unnamed namespace, which is often printed in parentheses: "(anonymous namespace)::" then
  // becomes "\(anonymous namespace\)::" in the expected text.
  for (char c : type_name<BuildFinished>()) {
    if (c == '(' || c == ')' || c == ',' || c == '\\')
      type.push_back('\\');
    type.push_back(c);
  }
  // Only punctuation inside the parts is escaped. The outer parentheses and the comma between type
  // and key stay bare, which keeps the parts distinguishable.
  EXPECT_EQ(by_type.text(), "Id(" + type + ")");
  EXPECT_EQ(keyed.text(), "IdAndElementId(" + type + ", Name(x))");
  EXPECT_EQ(NotificationId::with_key<BuildFinished>(ElementId::named_integer(text("row"), 3)).text(),
            "IdAndElementId(" + type + ", NamedInteger(row, 3))");
}

// Keys whose texts would run together without escaping, paths that are one
// id however they are written, and every form of key: equal ids give equal
// texts, unequal ids unequal ones.
TEST(NotificationIdTest, TheTextIsEqualExactlyWhenTheIdsAre) {
  // The order matters: checks after the loops pick entries by position, 4 being the name "a, b",
  // 16 the path a/b and 17 the path a//b/. Add new keys at the end.
  const std::vector<ElementId> keys = {
      ElementId::name(text("a")),
      ElementId::name(text("a)")),
      ElementId::name(text("a\\")),
      ElementId::name(text("a\\)")),
      ElementId::name(text("a, b")),
      ElementId::name(text("a, 1")),
      ElementId::name(text("\"a\"")),
      ElementId::name(text("'a'")),
      ElementId::name(text("\xff")),
      ElementId::name(text("\\xff")),
      ElementId::name(text("Path(a)")),
      ElementId::name(text("5")),
      ElementId::name(text("")),
      ElementId::named_integer(text("a"), 1),
      ElementId::named_integer(text("a, 1"), 1),
      ElementId::integer(5),
      ElementId::path(std::filesystem::path("a/b")),
      ElementId::path(std::filesystem::path("a//b/")),
      ElementId::path(std::filesystem::path("a/./b")),
      ElementId::path(std::filesystem::path("/a/b")),
      ElementId::path(std::filesystem::path("./a")),
      ElementId::path(std::filesystem::path("a")),
      ElementId::path(std::filesystem::path("a, b")),
      ElementId::named_child(ElementId::name(text("a")), text("b")),
      ElementId::named_child(ElementId::name(text("a, b")), text("c")),
      ElementId::named_child(ElementId::name(text("a")), text("b, c")),
  };
  std::vector<NotificationId> ids;
  for (const ElementId& key : keys)
    ids.push_back(NotificationId::with_key<BuildFinished>(key));
  // Two ids without a key join the 26 keyed ones, so bare ids are also compared with keyed ids and
  // with each other.
  ids.push_back(NotificationId::of_type<BuildFinished>());
  ids.push_back(NotificationId::of_type<AgentWaiting>());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (std::size_t j = 0; j < ids.size(); ++j) {
      // Compares two truth values, so it fails both when different ids share a text and when equal
      // ids have different texts. For example, the child "c" of "a, b" and the child "b, c" of "a"
      // must not run together into one text.
      EXPECT_EQ(ids[i] == ids[j], ids[i].text() == ids[j].text()) << ids[i].text() << " / " << ids[j].text();
      if (ids[i] == ids[j]) {
        // Checked in this direction only: unequal ids may collide in their hash.
        EXPECT_EQ(std::hash<NotificationId>{}(ids[i]), std::hash<NotificationId>{}(ids[j]));
      }
    }
  }
  // Pins down that the doubled and trailing separators vanish. The loop alone would also accept
  // two different ids with two different texts here.
  EXPECT_EQ(ids[16].text(), ids[17].text());
  // The C++ literal holds one backslash: the comma from the key is escaped, while the one before
  // Name is the bare separator.
  EXPECT_TRUE(ids[4].text().ends_with(", Name(a\\, b))")) << ids[4].text();
}

namespace first {
// Differs from the other Same by its namespace alone, so a text made from the unqualified name
// would be the same for both.
struct Same {};
}  // namespace first
namespace second {
struct Same {};
}  // namespace second

TEST(NotificationIdTest, TwoTypesNeverShareANameEvenWhenTheirNamesClash) {
  // Both are named by their full names; a clash of names (as two anonymous
  // namespaces give) still ends in two texts.
  EXPECT_NE(NotificationId::of_type<first::Same>().text(), NotificationId::of_type<second::Same>().text());
  // Telling clashing names apart must also be stable: asking twice for one type may not yield a
  // new text each time.
  EXPECT_EQ(NotificationId::of_type<first::Same>().text(), NotificationId::of_type<first::Same>().text());
}

TEST(NotificationTest, BuildersSetTheFieldsAndAnActionKeepsTheToast) {
  // Delivery and placement read as empty when unset, not as some default, so a reader can tell
  // that the caller chose none.
  Notification plain;
  EXPECT_FALSE(plain.title());
  EXPECT_FALSE(plain.message());
  EXPECT_FALSE(plain.notification_type());
  EXPECT_TRUE(plain.autohides());
  EXPECT_EQ(plain.phase(), ToastPhase::Entering);
  EXPECT_FALSE(plain.chosen_delivery());
  EXPECT_FALSE(plain.chosen_placement());

  Notification done = Notification::success(text("Saved"));
  // The text given to the shortcut becomes the message; the title stays empty until it is set.
  EXPECT_EQ(done.notification_type(), NotificationType::Success);
  EXPECT_EQ(done.message()->view(), "Saved");
  EXPECT_FALSE(done.title());
  EXPECT_TRUE(done.autohides());
  // auto(...) moves the value into a new temporary, so done is assigned from another object and
  // not from itself.
  done = auto(std::move(done)).action([](Notification&, Window&, Notification::Cx&) {
    return button::Button(ElementId::name(text("undo"))).label("Undo");
  });
  // It was true just before, and only the action was added since: setting an action turns hiding
  // off without a call to autohide.
  EXPECT_FALSE(done.autohides());
  EXPECT_TRUE(done.action_builder());

  Notification failed = Notification::error(text("Failed"))
                            .title("Build")
                            .delivery(NotificationDelivery::Both)
                            .placement(AnchorCorner::BottomLeft)
                            .autohide(false);
  EXPECT_EQ(failed.notification_type(), NotificationType::Error);
  EXPECT_EQ(failed.title()->view(), "Build");
  EXPECT_EQ(failed.chosen_delivery(), NotificationDelivery::Both);
  EXPECT_EQ(failed.chosen_placement(), AnchorCorner::BottomLeft);
  EXPECT_FALSE(failed.autohides());
}

TEST(NotificationTest, ATypeWinsOverACustomIconAndTakesItsColour) {
  theme::Theme theme;
  // The four colours differ only in hue, so an icon that took another type's colour fails the
  // comparison.
  theme.colors.info_background = Hsla{0.6f, 0.5f, 0.5f, 1};
  theme.colors.success_background = Hsla{0.3f, 0.5f, 0.5f, 1};
  theme.colors.warning_background = Hsla{0.1f, 0.5f, 0.5f, 1};
  theme.colors.danger_background = Hsla{0.0f, 0.5f, 0.5f, 1};
  struct Case {
    NotificationType type;
    const char* path;
    Hsla color;
  };
  const Case cases[] = {
      {NotificationType::Info, "icons/info.svg", theme.colors.info_background},
      {NotificationType::Success, "icons/circle-check.svg", theme.colors.success_background},
      {NotificationType::Warning, "icons/triangle-alert.svg", theme.colors.warning_background},
      {NotificationType::Error, "icons/circle-x.svg", theme.colors.danger_background},
  };
  for (const Case& c : cases) {
    // The bell is set on every case, yet the expected path is the type's own icon.
    const Notification n = Notification().icon(icon::Icon(icon::IconName::Bell)).with_type(c.type);
    const std::optional<icon::Icon> shown = n.shown_icon(theme);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->source().as_path());
    EXPECT_EQ(shown->source().as_path()->view(), c.path);
    EXPECT_EQ(shown->color(), c.color);
  }
  // With no type the custom icon is kept; with neither, there is no icon at all.
  const Notification custom = Notification().icon(icon::Icon(icon::IconName::Bell));
  ASSERT_TRUE(custom.shown_icon(theme));
  EXPECT_EQ(custom.shown_icon(theme)->source().as_path()->view(), icon::icon_path(icon::IconName::Bell).view());
  EXPECT_FALSE(Notification().shown_icon(theme));
}

TEST(NotificationTest, TheMotionSlidesAtTheTopAndBottomAndOnlyFadesAtTheSides) {
  struct Case {
    AnchorCorner anchor;
    bool leaving;
    float t;
    NotificationMotion motion;
  };
  // Each result lists opacity, vertical offset and shadow factor. Halfway in from the bottom, the
  // offset is half of 96, so 48, and the shadow is 0.5 cubed, so 0.125. Top anchors negate the
  // offset and side anchors keep it at 0. Leaving runs the same path backwards: progress 1 there
  // equals progress 0 on entry.
  const Case cases[] = {
      {AnchorCorner::BottomRight, false, 0, {0, 96, 0}},
      {AnchorCorner::BottomRight, false, 0.5f, {0.5f, 48, 0.125f}},
      {AnchorCorner::BottomRight, false, 1, {1, 0, 1}},
      {AnchorCorner::BottomRight, true, 0, {1, 0, 1}},
      {AnchorCorner::BottomRight, true, 1, {0, 96, 0}},
      {AnchorCorner::BottomCenter, false, 0, {0, 96, 0}},
      {AnchorCorner::TopRight, false, 0, {0, -96, 0}},
      {AnchorCorner::TopLeft, true, 1, {0, -96, 0}},
      {AnchorCorner::TopCenter, false, 0.5f, {0.5f, -48, 0.125f}},
      {AnchorCorner::LeftCenter, false, 0, {0, 0, 0}},
      {AnchorCorner::LeftCenter, false, 0.5f, {0.5f, 0, 0.125f}},
      {AnchorCorner::RightCenter, true, 1, {0, 0, 0}},
      // Bad progress is clamped.
      {AnchorCorner::BottomRight, false, -1, {0, 96, 0}},
      {AnchorCorner::BottomRight, false, 2, {1, 0, 1}},
      {AnchorCorner::BottomRight, false, std::nanf(""), {0, 96, 0}},
  };
  for (const Case& c : cases) {
    // Progress below 0 and NaN both give the start of the motion, and progress above 1 its end.
    // NaN needs its own care, because every ordered comparison with it is false and a plain clamp
    // would let it through.
    const NotificationMotion m = notification_motion(c.anchor, c.leaving, c.t);
    EXPECT_FLOAT_EQ(m.opacity, c.motion.opacity) << static_cast<int>(c.anchor) << " " << c.t;
    EXPECT_FLOAT_EQ(m.offset_y, c.motion.offset_y) << static_cast<int>(c.anchor) << " " << c.t;
    EXPECT_FLOAT_EQ(m.shadow_factor, c.motion.shadow_factor) << static_cast<int>(c.anchor) << " " << c.t;
  }
  // The list's tests step 450 ms to get past an entry and 300 ms past a leave, so raising these
  // durations beyond that affects them too.
  EXPECT_EQ(k_notification_enter_duration, std::chrono::milliseconds(400));
  EXPECT_EQ(k_notification_leave_duration, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace fendrel_component::notification::testing
