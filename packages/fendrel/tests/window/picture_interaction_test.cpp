// Images and SVG icons are interactive boxes like a div: a hover style
// restyles what is painted, a click calls the listener, and a tooltip shows
// after its delay on the virtual clock. One table runs both elements.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/asset_cache/render_image.h"
#include "fendrel/elements/img.h"
#include "fendrel/elements/svg.h"
#include "fendrel/testing/pointer_fixture.h"
#include "support/pictures.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::PointerWindow;
using testing::opaque_picture;
using testing::size_of;

// The five colours differ from one another, so a colour found in the scene tells which style
// painted it: black at rest, white under the pointer, one ink for each of these two states, and
// one for the tooltip.
const Hsla k_picture_rest{0, 0, 0, 1};
const Hsla k_picture_hover{0, 0, 1, 1};
const Hsla k_picture_ink{0.6f, 1, 0.5f, 1};
const Hsla k_picture_hover_ink{0.3f, 1, 0.5f, 1};
const Hsla k_picture_tip{0, 1, 0.5f, 1};

constexpr const char* k_picture_icon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)";

// The tooltip is a plain box without text. Its colour is used nowhere else in the scene, so
// finding that colour means the tooltip is up.
struct PictureTip {
  AnyElement render(Window&, Context<PictureTip>&) {
    return into_any_element(div().size(size_of(30, 10)).background(Fill(k_picture_tip)));
  }
};

// Gives the picture element, whichever it is, the same interactivity: a
// 40 × 40 box at the top left, black, white under the pointer, counting
// clicks and with a tooltip.
template <class E>
AnyElement interactive_picture(E element, std::shared_ptr<int> clicks) {
  return into_any_element(std::move(element)
                              .size(size_of(40, 40))
                              .background(Fill(k_picture_rest))
                              .hover([](StyleBuilder&& s) {
                                // An icon is painted in its text colour, so a new background alone
                                // would leave its ink as it was. The refinement sets the colour
                                // and leaves the other text properties alone.
                                TextStyleRefinement ink;
                                ink.color = k_picture_hover_ink;
                                return std::move(s).background(Fill(k_picture_hover)).text(ink);
                              })
                              .on_click([clicks](const ClickEvent&, Window&, App&) { ++*clicks; })
                              .tooltip([](Window&, App& app) {
                                return AnyView(app.new_entity<PictureTip>([](Context<PictureTip>&) { return PictureTip{}; }));
                              }));
}

enum class PictureKind { Image, Icon };

PointerWindow::Build picture_scene(PictureKind kind, std::shared_ptr<int> clicks) {
  auto picture = opaque_picture();
  // The builder runs again for later frames. The picture is made once outside it, so the frames
  // share one image, and the shared counter outlives the elements that are rebuilt around it.
  return [kind, clicks, picture](Window&, App&) {
    // The two calls instantiate the template with different element types. Both return an
    // AnyElement, which lets the conditional choose between them.
    AnyElement element =
        kind == PictureKind::Image
            ? interactive_picture(img(picture).id("picture"), clicks)
            : interactive_picture(
                  svg().id("picture").text_color(k_picture_ink).data(std::span<const std::uint8_t>(
                      reinterpret_cast<const std::uint8_t*>(k_picture_icon), std::strlen(k_picture_icon))),
                  clicks);
    // The root fills the 400 × 300 window, so (300, 250) and (200, 200) lie inside the scene but
    // outside the 40 × 40 picture.
    return into_any_element(div().size(size_of(400, 300)).child(std::move(element)));
  };
}

TEST(InteractivePictures, HoverClickAndTooltipWorkAsOnADiv) {
  struct Case {
    const char* name;
    PictureKind kind;
  };
  for (const Case& c : {Case{"image", PictureKind::Image}, Case{"svg icon", PictureKind::Icon}}) {
    SCOPED_TRACE(c.name);
    auto clicks = std::make_shared<int>(0);
    // Without the fade durations the hover style switches at once.
    PointerWindow h(picture_scene(c.kind, clicks), {px(400), px(300)}, false);
    // The pointer first goes to a place off the picture, so the colours read next are those of the
    // rest style.
    h.move(300, 250);
    EXPECT_EQ(h.color_at(20, 20), k_picture_rest);
    if (c.kind == PictureKind::Image) {
      EXPECT_EQ(h.scene().polychrome_sprites().size(), 1u) << "the picture is painted";
    } else {
      ASSERT_EQ(h.scene().monochrome_sprites().size(), 1u);
      EXPECT_EQ(h.scene().monochrome_sprites()[0].color, k_picture_ink);
    }

    h.move(20, 20);
    EXPECT_EQ(h.color_at(20, 20), k_picture_hover) << "the hover style shows";
    if (c.kind == PictureKind::Icon) {
      ASSERT_EQ(h.scene().monochrome_sprites().size(), 1u);
      EXPECT_EQ(h.scene().monochrome_sprites()[0].color, k_picture_hover_ink) << "the icon takes the hover colour";
    }

    // 688 ms is 43 steps of 16 ms and one more step makes 704 ms, so the two checks stand on
    // either side of the 700 ms delay.
    h.advance(688ms);
    EXPECT_FALSE(h.shows(k_picture_tip)) << "no tooltip before its delay";
    h.advance(16ms);
    EXPECT_TRUE(h.shows(k_picture_tip)) << "the tooltip after 700 ms of rest";

    h.click(20, 20);
    EXPECT_EQ(*clicks, 1);
    // This click also takes the pointer off the picture. The checks for the rest colour and the
    // closed tooltip depend on that move.
    h.click(200, 200);
    EXPECT_EQ(*clicks, 1) << "a click beside the picture is not its own";
    EXPECT_EQ(h.color_at(20, 20), k_picture_rest) << "the hover style goes with the pointer";
    EXPECT_FALSE(h.shows(k_picture_tip));
  }
}

TEST(InteractivePictures, AFocusedPictureTakesEnterAsAClick) {
  auto clicks = std::make_shared<int>(0);
  // The handle can be made only where the App is at hand, inside the builder. It is stored
  // outside, so later builds track the same handle and its id can be compared after the click.
  auto focus = std::make_shared<std::optional<FocusHandle>>();
  PointerWindow h([clicks, focus](Window&, App& app) {
    if (!*focus)
      *focus = FocusHandle(app.focus_handles());
    return into_any_element(div().size(size_of(400, 300)).child(
        img(opaque_picture())
            .id("focusable picture")
            .size(size_of(40, 40))
            .track_focus(**focus)
            .on_click([clicks](const ClickEvent& event, Window&, App&) {
              // The pointer press that gives the focus is a click as well. Counting keyboard
              // clicks alone makes the final 1 stand for Enter.
              if (event.is_keyboard())
                ++*clicks;
            })));
  });
  h.click(20, 20);
  EXPECT_EQ(h.focused(), (*focus)->id()) << "a press focuses it";
  Keystroke enter;
  enter.key = "enter";
  // Enter is sent as a full press and release, and the pair must count as one click, not two.
  h.input(KeyDownEvent{enter, false, false});
  h.input(KeyUpEvent{enter});
  EXPECT_EQ(*clicks, 1);
}

}  // namespace
}  // namespace fendrel
