// The hover card on a component button in a window on the test platform,
// on the virtual clock: the 300 ms wait, crossing onto the card, the
// 180 ms close after leaving both, a release outside the card that closes it,
// what `on_open_change` hears, and a card without a trigger.
#include "fendrel_component/hover_card/hover_card.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::hover_card {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;

constexpr Hsla k_card_fill{0.45f, 0.9f, 0.5f, 1.0f};

struct CardWindow {
  explicit CardWindow(bool with_trigger = true)
      : window(
            [heard = heard, with_trigger](Window&, App& app) {
              if (!app.has_global<theme::Theme>())
                fendrel_component::init(app);
              HoverCard card = HoverCard(ElementId("change-hover"))
                                   .content([](auto&, Window&, auto&) {
                                     return into_any_element(
                                         fendrel::testing::sized(div().background(Fill(k_card_fill)), 160, 60));
                                   })
                                   .on_open_change([heard](const bool& open, Window&, App&) { heard->push_back(open); });
              if (with_trigger)
                card = auto(std::move(card)).trigger(button::Button(ElementId("change")).label("file.cpp"));
              Div place = div();
              place.style().position = Position::Absolute;
              place.style().inset.left = Length(px(20));
              place.style().inset.top = Length(px(20));
              place.push_child(into_any_element(std::move(card)));
              Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
              root.push_child(into_any_element(std::move(place)));
              return into_any_element(std::move(root));
            },
            {px(400), px(300)}) {
    away();
  }

  void on_trigger() { window.move(30, 28); }
  void away() { window.move(380, 280); }
  void wait(std::chrono::milliseconds d) {
    window.cx.advance_clock(d);
    window.frame();
  }
  std::optional<Quad> card() {
    for (const Quad& quad : window.scene().quads())
      if (quad.background.solid == k_card_fill)
        return quad;
    return std::nullopt;
  }

  std::shared_ptr<std::vector<bool>> heard = std::make_shared<std::vector<bool>>();
  PointerWindow window;
};

TEST(HoverCardTest, OpensAfter300MsOfRestAndNotBefore) {
  CardWindow w;
  w.on_trigger();
  w.wait(250ms);
  EXPECT_FALSE(w.card());
  w.away();
  w.wait(400ms);
  EXPECT_FALSE(w.card()) << "left at 250 ms: it never opens";
  EXPECT_TRUE(w.heard->empty());

  w.on_trigger();
  w.wait(300ms);
  EXPECT_TRUE(w.card());
  EXPECT_EQ(*w.heard, std::vector<bool>{true});
}

TEST(HoverCardTest, CrossingOntoTheCardKeepsItAndLeavingBothClosesIt180MsLater) {
  CardWindow w;
  w.on_trigger();
  w.wait(300ms);
  std::optional<Quad> card = w.card();
  ASSERT_TRUE(card);
  // Off the trigger onto the card within the close delay.
  w.window.move(200, 28);
  w.wait(100ms);
  w.window.move(card->bounds.origin.x.value() + 20, card->bounds.origin.y.value() + 20);
  w.wait(500ms);
  EXPECT_TRUE(w.card()) << "on the card it stays";

  w.away();
  w.wait(170ms);
  EXPECT_TRUE(w.card());
  w.wait(20ms);
  EXPECT_FALSE(w.card());
  EXPECT_EQ(*w.heard, (std::vector<bool>{true, false}));
}

// A release outside the open card closes it at once: on its trigger too,
// and it opens again only once the pointer has left the trigger and rested
// on it anew. A release on the card keeps it.
TEST(HoverCardTest, AReleaseOutsideTheCardClosesItAndOnTheTriggerToo) {
  CardWindow w;
  w.on_trigger();
  w.wait(300ms);
  std::optional<Quad> card = w.card();
  ASSERT_TRUE(card);
  w.window.move(200, 28);
  w.window.move(card->bounds.origin.x.value() + 20, card->bounds.origin.y.value() + 20);
  w.window.click(card->bounds.origin.x.value() + 20, card->bounds.origin.y.value() + 20);
  w.wait(16ms);
  EXPECT_TRUE(w.card()) << "a click on the card keeps it";

  w.window.move(30, 28);
  w.window.click(30, 28);
  w.wait(16ms);
  EXPECT_FALSE(w.card()) << "the release on the trigger lies outside the card";
  EXPECT_EQ(*w.heard, (std::vector<bool>{true, false}));
  w.wait(1000ms);
  EXPECT_FALSE(w.card()) << "resting on the trigger it stays closed";

  w.away();
  w.wait(200ms);
  w.on_trigger();
  w.wait(300ms);
  EXPECT_TRUE(w.card()) << "rested on anew, it opens";
  w.window.click(380, 280);
  w.wait(16ms);
  EXPECT_FALSE(w.card()) << "a release anywhere else";
  EXPECT_EQ(*w.heard, (std::vector<bool>{true, false, true, false}));
}

TEST(HoverCardTest, WithoutATriggerItNeverOpens) {
  CardWindow w(false);
  w.on_trigger();
  w.wait(1000ms);
  EXPECT_FALSE(w.card());
  EXPECT_TRUE(w.heard->empty());
}

}  // namespace
}  // namespace fendrel_component::hover_card
