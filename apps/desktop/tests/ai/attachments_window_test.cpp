// The mention picker, pasted images, the image tiles and the viewer in a
// window of the test platform over the fake engine, on a real project tree
// and a real attachments folder.
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attachments/test_images.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/attachments/attachments.h"
#include "desktop/ai/composer/parts.h"
#include "desktop_testing/a11y_tree.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/components/controls.h"
#include "composer_window.h"
#include "panel_fixture.h"
#include "support/temp_folder.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace fs = std::filesystem;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// Each test starts from the same small project tree on disk with the panel open on it. The helpers
// read panel state through at() and act through h.update() followed by frame(), so work started by
// an action has landed before a test looks at the result.
struct AttachmentsWindow : testing::ComposerWindowBase {
  engine::test::TempFolder project;

  void SetUp() override {
    // The tests depend on exactly these names: "src" has to match one folder and two files, and
    // "READ" only README.md. Another file matching either query would change the expected lists.
    // The parent folder is made first because std::ofstream creates no folders; for README.md that
    // is the project folder itself, which create_directories accepts.
    for (const char* name : {"src/main.rs", "src/lib.rs", "docs/guide.md", "README.md"}) {
      fs::create_directories((project.path() / name).parent_path());
      std::ofstream(project.path() / name) << "x\n";
    }
    // Opened only after the tree is written, so a search from the panel finds all of it.
    open_panel(project.path(), true);
  }
  std::vector<std::string> results() {
    // The names are copied out, so the caller holds nothing that points into the panel when later
    // frames replace the results.
    return at([](const Ai& ai, const Thread&) {
      std::vector<std::string> names;
      for (const protocol::Attachment& a : ai.mentions.results)
        names.push_back(a.name);
      return names;
    });
  }
  bool paste(fendrel::ClipboardItem item) {
    // The return value is the call's own answer, taken before the frame runs. It says that the
    // paste was handled, not that something was attached: a refused path also gives true.
    const bool taken = h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) { return ai.paste_context(item, w, cx); });
    frame();
    return taken;
  }
  std::vector<std::string> attachment_names() {
    return at([](const Ai&, const Thread& t) {
      std::vector<std::string> names;
      for (const protocol::Attachment& a : t.attachments)
        names.push_back(a.name);
      return names;
    });
  }
};

TEST_F(AttachmentsWindow, PickingAMentionPutsItsTokenInTheSentText) {
  // Keystrokes are separated by spaces, so this types "@src". The folder itself comes first in the
  // results, then the files inside it by name.
  type("@ s r c");
  EXPECT_EQ(results(), (std::vector<std::string>{"src", "src/lib.rs", "src/main.rs"}));
  EXPECT_TRUE(node("ai-mention-picker").has_value());
  EXPECT_TRUE(node("src/lib.rs").has_value()) << "a row by its label";
  // The first row, "src", starts out highlighted, so one step down reaches "src/lib.rs" and Enter
  // takes that row.
  type("down enter");
  EXPECT_EQ(text(), "@src/lib.rs ") << "the token and one space";
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.mentions.open(); }));
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.attachments.size(); }), 0u)
      << "a mention is no attachment";
  // With the picker closed, Enter sends the message again instead of choosing a row. The typed
  // word follows the space the token brought along, which gives "@src/lib.rs read".
  type("r e a d enter");
  std::vector<std::string> sent;
  // Only Send commands carry the text of interest, so other recorded commands are passed over.
  // Comparing the whole list also proves that exactly one message went out.
  for (const protocol::Command& command : h.engine->sent_by(1))
    if (const auto* send = std::get_if<protocol::command::Send>(&command))
      sent.push_back(send->text);
  EXPECT_EQ(sent, std::vector<std::string>{"@src/lib.rs read"});
}

TEST_F(AttachmentsWindow, AMentionPickedBeforeASpaceStillGetsASpaceOfItsOwn) {
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.threads[0].composer.update(cx.app(), [&](Composer& input, fendrel::Context<Composer>& icx) {
      input.set_value(std::string_view("@READ tail"), w, icx);
      // An empty range is a caret. Offset 5 lies right after the five characters of "@READ" and
      // before the space, a position that typing the text from left to right would not leave.
      input.set_selected_range({5, 5}, icx);
    });
    // Called once both the text and the caret are in place, since the mention being completed is
    // the one at the caret.
    ai.update_mentions(w, cx);
  });
  frame();
  // Fatal on a mismatch, because the Enter below means something else when the list is empty or
  // has another first row.
  ASSERT_EQ(results(), std::vector<std::string>{"README.md"});
  type("enter");
  EXPECT_EQ(text(), "@README.md  tail") << "one space inserted after the token, beside the one already there";
  // Typing a letter shows where the caret is, which the text alone cannot: it has to land between
  // the two spaces. A caret left before the inserted space would give "@README.mdx  tail".
  type("x");
  EXPECT_EQ(text(), "@README.md x tail") << "the caret stands past the inserted space";
}

// The chip the composer draws for an inline token, alone in a window and
// read back from the scene: its surface (the hover colour, the active one
// when selected, radius 6, the line's height, at most the given width), the
// folder icon only for a "folder:" id and the file icon otherwise, 13 px
// beside the label in the text colour, and a label too long for the width
// cut with an ellipsis inside the chip.
TEST_F(AttachmentsWindow, TheMentionChipShowsItsIconLabelAndSelection) {
  using tavrolith_ui::components::Symbol;
  const tavrolith_ui::theme::Palette palette =
      h.cx.update([](fendrel::App& app) { return composer::palette_of(app); });
  // One chip to draw and what it should look like. The width is in logical pixels, and the last
  // field selects which of the two label checks applies.
  struct Case {
    const char* id;
    const char* label;
    bool selected;
    float max_width;
    Symbol icon;
    // The label does not fit: it ends with an ellipsis.
    bool cut = false;
  };
  // "folder:" and "folder" differ only in the colon, which shows that the prefix with its colon
  // decides the icon and that nothing need follow it. An id of another kind falls back to the file
  // icon. The last label has 32 characters, and 120 px less the 13 px icon leaves at most 107 px
  // for them, little more than 3 px each, so it must be cut.
  const std::vector<Case> cases = {
      {"folder:/work/app/src/ui", "ui", false, 400, Symbol::Folder},
      {"file:/work/app/README.md", "README.md", true, 400, Symbol::File},
      {"folder:", "folder", false, 400, Symbol::Folder},
      {"folder", "folder", false, 400, Symbol::File},
      {"skill:review", "review", false, 400, Symbol::File},
      {"file:/work/app/a-very-long-file-name-indeed.txt", "a-very-long-file-name-indeed.txt", false, 120, Symbol::File,
       true},
  };
  // Handed to the chip as the line height and expected back as the height of its surface.
  constexpr float k_line = 20;
  // The icons' pictures come from the program's assets.
  h.cx.update([](fendrel::App& app) { app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>()); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const fendrel::AnyWindowHandle shown = fendrel::testing::open_view<fendrel::testing::Tree>(
        h.cx,
        [&](fendrel::Context<fendrel::testing::Tree>&) {
          // The view's builder captures the case and the palette by reference and runs again on
          // each draw, so the window must not outlive this pass of the loop.
          return fendrel::testing::Tree{[&](fendrel::Window&, fendrel::App& app) {
            fendrel_base::input::InlineTokenContext context{
                fendrel_base::input::InlineToken(c.id, std::string("@") + c.label).with_label(c.label), {},
                fendrel::px(k_line), fendrel::px(c.max_width), c.selected};
            // The icon the chip should show, and an ellipsis in the chip's
            // text, drawn below it for their pictures.
            fendrel_component::icon::Icon icon = tavrolith_ui::components::icon(c.icon);
            // The same 13 px as the chip's icon. The check further down compares atlas tiles, and
            // a picture rasterised at another size would have a tile of its own.
            icon.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(13)), fendrel::Length(fendrel::px(13))};
            fendrel::Div references = fendrel::div();
            references.style().display = fendrel::Display::Flex;
            references.style().text.color = palette.text;
            // This ellipsis is compared by tile as well, so it matches only while the chip's label
            // is drawn in the same font and size as the text here.
            references = auto(std::move(references)).child(std::move(icon)).child(fendrel::SharedString("…"));
            fendrel::Div column = fendrel::div();
            column.style().display = fendrel::Display::Flex;
            // Stacking the two rows puts the references wholly below the chip, and the vertical
            // position is what tells their sprites apart later.
            column.style().flex_direction = fendrel::FlexDirection::Column;
            // A column stretches its children to its full width by default; aligned to the start,
            // the chip keeps the width it chose, which is what the surface check measures.
            column.style().align_items = fendrel::AlignItems::FlexStart;
            return fendrel::into_any_element(std::move(column)
                                                 .child(attachments::mention_chip(context, app))
                                                 .child(std::move(references)));
          }};
        },
        {fendrel::px(600), fendrel::px(100)});
    fendrel::testing::TestWindow& drawn = fendrel::testing::test_window(h.cx, shown);
    // A picture is drawn once its asset has loaded.
    for (int frame = 0; frame < 2; ++frame) {
      // The first pass requests the icons and the wait after it lets them load; the second pass
      // draws them. Rendering is forced so that the second pass builds a new scene.
      drawn.simulate_request_frame({.must_present = false, .must_render = true});
      h.cx.run_until_parked();
    }
    // The scene is in device pixels while the expected sizes are logical, so each expected length
    // is multiplied by this factor. The slack of 0.5 allows for rounding to whole device pixels.
    const float scale =
        fendrel::testing::in_window(h.cx, shown, [](fendrel::Window& w, fendrel::App&) { return w.scale_factor(); });
    const fendrel::Scene* scene = drawn.last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    // The reference row has to stay without a background, or its quad would be counted here too.
    ASSERT_EQ(scene->quads().size(), 1u) << "the chip's surface";
    const fendrel::Quad& surface = scene->quads()[0];
    EXPECT_EQ(surface.background.solid, c.selected ? palette.active : palette.hover);
    EXPECT_NEAR(surface.corner_radii.top_left.value(), 6 * scale, 0.5f);
    EXPECT_NEAR(surface.bounds.size.height.value(), k_line * scale, 0.5f);
    EXPECT_LE(surface.bounds.size.width.value(), c.max_width * scale + 0.5f);
    const float right = surface.bounds.origin.x.value() + surface.bounds.size.width.value();
    const float bottom = surface.bounds.origin.y.value() + surface.bounds.size.height.value();

    // In drawing order: the chip's icon and label, then the reference icon
    // and ellipsis below the chip.
    // Icons are drawn as monochrome sprites, glyphs as either kind.
    std::vector<fendrel::MonochromeSprite> chip;
    std::vector<fendrel::MonochromeSprite> references;
    // A sprite that starts above the lower edge of the surface belongs to the chip, the rest to
    // the references. Both sprite kinds are copied into one type with just the fields compared
    // below, so that they can share a list.
    const auto sort_out = [&](const auto& sprite) {
      fendrel::MonochromeSprite seen;
      seen.bounds = sprite.bounds;
      seen.color = sprite.color;
      seen.tile = sprite.tile;
      (sprite.bounds.origin.y.value() < bottom ? chip : references).push_back(seen);
    };
    for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
      sort_out(sprite);
    // Read after the monochrome sprites, so the reference icon stays ahead of the ellipsis
    // whichever kind the glyph is drawn as.
    for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
      sort_out(sprite);
    ASSERT_EQ(references.size(), 2u);
    ASSERT_GE(chip.size(), 2u);
    // Two lists were joined, so drawing order no longer says what stands where. Sorted by left
    // edge, the front is the icon and the back is the last glyph of the label.
    std::sort(chip.begin(), chip.end(), [](const auto& a, const auto& b) {
      return a.bounds.origin.x.value() < b.bounds.origin.x.value();
    });
    EXPECT_EQ(chip.front().tile, references[0].tile) << "the icon of its kind";
    EXPECT_NEAR(chip.front().bounds.size.width.value(), 13 * scale, 0.5f);
    EXPECT_NEAR(chip.front().bounds.origin.x.value() - surface.bounds.origin.x.value(), 5 * scale, 0.5f)
        << "5 px of padding";
    for (const fendrel::MonochromeSprite& sprite : chip) {
      EXPECT_EQ(sprite.color, palette.text);
      EXPECT_LE(sprite.bounds.origin.x.value() + sprite.bounds.size.width.value(), right + 0.5f) << "inside the chip";
    }
    // One sprite is the icon and the others are glyphs, one for each character, since the labels
    // are plain ASCII without spaces. The label "ui" therefore gives three sprites and two glyphs.
    const std::size_t glyphs = chip.size() - 1;
    if (c.cut) {
      // The ellipsis is itself one of the glyphs counted, so a cut label must still come out
      // shorter than the full 32.
      EXPECT_LT(glyphs, std::string_view(c.label).size());
      EXPECT_EQ(chip.back().tile, references[1].tile) << "the label ends with an ellipsis";
    } else {
      EXPECT_EQ(glyphs, std::string_view(c.label).size()) << "the whole label";
    }
    // Closed before the next case, so only one of these windows is open at a time and none is left
    // with references to a finished case.
    drawn.simulate_close();
    h.cx.run_until_parked();
  }
}

// The draft's chips draw their kind's icon at 14 pixels, and the image
// viewer's close button its icon at 16.
TEST_F(AttachmentsWindow, ChipsAndTheViewersCloseButtonDrawTheirIconsAtTheirSizes) {
  h.cx.update([](fendrel::App& app) { app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>()); });
  const std::string png = engine::test::encode_png(4, 4);
  // A real, decodable picture, so the viewer opened later has something to show.
  std::ofstream(project.path() / "shot.png", std::ios::binary) << png;
  h.update([&](Ai& ai, fendrel::Window&, Cx&) {
    // Set on the draft directly, without staging, because only the drawing of the chips matters
    // here. The folder named "src" is looked up below by its label "src/".
    ai.threads[0].attachments = {
        protocol::Attachment{"README.md", project.path() / "README.md", protocol::AttachmentKind::File},
        protocol::Attachment{"src", project.path() / "src", protocol::AttachmentKind::Folder},
    };
  });
  const float scale =
      fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App&) { return w.scale_factor(); });
  // The size of the first picture from the left inside the box `r`: a
  // control's icon, before any glyph of its label.
  const auto icon_in = [&](const fendrel::A11yRect& r) -> std::optional<std::pair<float, float>> {
    const fendrel::Scene* scene = window().last_drawn_scene();
    if (scene == nullptr)
      return std::nullopt;
    std::optional<fendrel::Bounds<fendrel::ScaledPixels>> first;
    // A sprite counts only if all four of its edges lie inside the box, with half a device pixel
    // of slack, so pictures of neighbouring controls are left out. Of those inside, the one
    // furthest left is kept.
    const auto consider = [&](const auto& sprite) {
      const fendrel::Bounds<fendrel::ScaledPixels>& b = sprite.bounds;
      const bool inside = b.origin.x.value() >= r.x0 * scale - 0.5 && b.origin.y.value() >= r.y0 * scale - 0.5 &&
                          b.origin.x.value() + b.size.width.value() <= r.x1 * scale + 0.5 &&
                          b.origin.y.value() + b.size.height.value() <= r.y1 * scale + 0.5;
      if (inside && (!first || b.origin.x.value() < first->origin.x.value()))
        first = b;
    };
    for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
      consider(sprite);
    for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
      consider(sprite);
    if (!first)
      return std::nullopt;
    // Divided by the scale, so callers compare logical sizes on a display of any density.
    return std::pair{first->size.width.value() / scale, first->size.height.value() / scale};
  };
  // A missing control, or one without bounds, gives no size, so the caller's ASSERT fails with the
  // label in the trace instead of reading an empty optional.
  const auto icon_size = [&](std::string_view label) -> std::optional<std::pair<float, float>> {
    const std::optional<fendrel::A11yNode> control = node(label);
    if (!control || !control->bounds)
      return std::nullopt;
    return icon_in(*control->bounds);
  };
  // A picture is drawn once its asset has loaded.
  frame();
  frame();
  // The chips by their labels.
  for (const char* chip : {"README.md", "src/"}) {
    SCOPED_TRACE(chip);
    const std::optional<std::pair<float, float>> size = icon_size(chip);
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->first, 14, 0.5f);
    EXPECT_NEAR(size->second, 14, 0.5f);
  }

  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.image_view = (project.path() / "shot.png").string();
    cx.notify();
  });
  frame();
  frame();
  // The close button: 32 pixels square, 16 from the window's top and right.
  const float width =
      fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App&) { return w.viewport_size().width.value(); });
  // Found by position and not by label. In a window 1000 px wide the box runs from 952 to 984
  // across and from 16 to 48 down.
  const std::optional<std::pair<float, float>> close = icon_in(fendrel::A11yRect{width - 48, 16, width - 16, 48});
  ASSERT_TRUE(close) << "the viewer's close button";
  EXPECT_NEAR(close->first, 16, 0.5f);
  EXPECT_NEAR(close->second, 16, 0.5f);
}

TEST_F(AttachmentsWindow, EscapeClosesAndEnterWithoutMatchesInsertsNothing) {
  // None of the fixture's paths matches this. The picker stays open with an empty list and goes on
  // taking Enter until Escape closes it.
  type("@ n o p e");
  EXPECT_TRUE(results().empty());
  EXPECT_TRUE(node("ai-mention-picker").has_value());
  type("enter");
  EXPECT_EQ(text(), "@nope") << "Enter with no match neither sends nor breaks the line";
  type("escape");
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.mentions.open(); }));
  EXPECT_FALSE(node("ai-mention-picker").has_value());
}

TEST_F(AttachmentsWindow, AStaleSearchIsDropped) {
  // Two token changes before any search can finish: only the last counts.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    // Both changes happen inside one update, so the result of the first search cannot be delivered
    // between them.
    for (const char* value : {"@src", "@READ"}) {
      ai.threads[0].composer.update(cx.app(), [&](Composer& input, fendrel::Context<Composer>& icx) {
        input.set_value(std::string_view(value), w, icx);
        // The caret goes to the end of each value, offset 4 for "@src" and 5 for "@READ", so the
        // whole token is the query.
        input.set_selected_range({std::strlen(value), std::strlen(value)}, icx);
      });
      ai.update_mentions(w, cx);
    }
    EXPECT_TRUE(ai.mentions.loading);
  });
  frame();
  // Had the first search been kept, the list would hold the three "src" entries.
  EXPECT_EQ(results(), std::vector<std::string>{"README.md"});
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.mentions.loading; }));
}

TEST_F(AttachmentsWindow, APastedBitmapBecomesAPngTileThatOpensTheViewer) {
  const std::string bmp = engine::test::bmp_image();
  EXPECT_TRUE(paste(fendrel::ClipboardItem{{fendrel::Image(fendrel::ImageFormat::Bmp,
                                                           std::vector<std::uint8_t>(bmp.begin(), bmp.end()))}}));
  // The clipboard held a BMP, yet the name ends in .png: the picture is converted as it is taken
  // in.
  EXPECT_EQ(attachment_names(), std::vector<std::string>{"Screenshot.png"});
  const fs::path copy = at([](const Ai&, const Thread& t) { return t.attachments.at(0).path; });
  // The stored path is in resolved form, so the expected folder is made canonical as well;
  // otherwise a temporary folder reached through a symbolic link would not compare equal.
  EXPECT_EQ(copy.parent_path(), fs::canonical(h.saving_folder->path() / "attachments"))
      << "the copy lies in the data folder, never in the project";
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.attachments.at(0).kind; }), protocol::AttachmentKind::Image);
  EXPECT_EQ(text(), "") << "nothing was typed";

  click("Screenshot.png");
  EXPECT_EQ(at([](const Ai& ai, const Thread&) { return ai.image_view; }), std::optional<std::string>(copy.string()));
  type("escape");
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.image_view.has_value(); }));
}

TEST_F(AttachmentsWindow, RemovingATileKeepsTheOthersInOrder) {
  const std::string png = engine::test::encode_png(4, 4);
  const std::vector<std::uint8_t> bytes(png.begin(), png.end());
  // Long enough to become an attachment instead of text in the composer. It has no line break,
  // hence the "1 lines" in its name.
  const std::string long_text(40000, 'x');
  paste(fendrel::ClipboardItem{{fendrel::Image(fendrel::ImageFormat::Png, bytes)}});
  paste(fendrel::ClipboardItem{{fendrel::ClipboardString{long_text, std::nullopt}}});
  paste(fendrel::ClipboardItem{{fendrel::Image(fendrel::ImageFormat::Png, bytes)}});
  // The same picture pasted twice gives two tiles, unlike the same long text, which is taken only
  // once.
  EXPECT_EQ(attachment_names(), (std::vector<std::string>{"Screenshot.png", "Pasted text · 1 lines", "Screenshot.png"}));
  paste(fendrel::ClipboardItem{{fendrel::ClipboardString{long_text, std::nullopt}}});
  EXPECT_EQ(attachment_names().size(), 3u) << "the same long text again is dropped";
  // Two tiles share the name "Screenshot.png", so the path is kept to tell which one survives the
  // removal.
  const fs::path last = at([](const Ai&, const Thread& t) { return t.attachments.at(2).path; });

  // Starts with the viewer closed, so the last check of this test reflects only the click on the
  // remove control.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.image_view.reset(); });
  // The remove control shows while the tile is hovered.
  const std::optional<fendrel::A11yNode> tile = node("Screenshot.png");
  ASSERT_TRUE(tile && tile->bounds);
  window().simulate_input(fendrel::MouseMoveEvent{
      {fendrel::px(static_cast<float>(tile->bounds->x0 + 10)), fendrel::px(static_cast<float>(tile->bounds->y0 + 10))},
      std::nullopt,
      {}});
  frame();
  click("Remove attachment");
  EXPECT_EQ(attachment_names(), (std::vector<std::string>{"Pasted text · 1 lines", "Screenshot.png"}));
  // The former third entry moved up to index 1 and still points at its own copy.
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.attachments.at(1).path; }), last);
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.image_view.has_value(); }))
      << "the remove control does not open the viewer";
}

TEST_F(AttachmentsWindow, TheChooserStagesWhatWasChosenForTheThreadThatAsked) {
  fendrel::testing::TestPlatform& platform = *h.cx.platform();
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.pick_attachments(false, w, cx); });
  // The test platform holds the prompt until it is answered, so the request can be inspected
  // first. The index below relies on there being one.
  ASSERT_EQ(platform.path_prompts().size(), 1u);
  EXPECT_EQ(platform.path_prompts()[0], (fendrel::PathPromptOptions{true, false, true, std::string("Attach files")}));
  ASSERT_TRUE(platform.answer_path_prompt(std::optional<std::vector<fs::path>>(
      std::vector<fs::path>{project.path() / "README.md", project.path() / "docs"})));
  frame();
  EXPECT_EQ(attachment_names(), (std::vector<std::string>{"README.md", "docs"}));
  // The answer carries nothing but paths, so the kind has to come from what lies on disk.
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.attachments.at(1).kind; }), protocol::AttachmentKind::Folder);

  // Cancelled: nothing; not shown: the thread says so.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.pick_attachments(false, w, cx); });
  // An empty optional stands for a cancelled chooser, which is no error.
  ASSERT_TRUE(platform.answer_path_prompt(std::optional<std::vector<fs::path>>()));
  frame();
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.error; }), std::nullopt);
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.pick_attachments(true, w, cx); });
  // Closes the prompt without any answer, the case of a chooser that could not be shown, as
  // distinct from one that was cancelled.
  ASSERT_TRUE(platform.close_path_prompt());
  frame();
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.error; }),
            std::optional<std::string>(attachments::k_picker_failed));
  EXPECT_EQ(attachment_names().size(), 2u);
}

TEST_F(AttachmentsWindow, AFileWhoseNameIsNotUtf8IsRefusedByNameAndTheRestComeIn) {
  // A real file named in Latin-1, as an older system or an archive leaves it.
  const fs::path latin = project.path() / "caf\xE9.txt";
  std::ofstream(latin) << "x\n";
  // Not every file system keeps a name with such a byte. The test stops here if this one does not,
  // since the refusals below need a file that exists.
  ASSERT_TRUE(fs::exists(latin));
  // The byte E9 is not valid UTF-8 on its own. The message shows U+FFFD in its place, encoded as
  // EF BF BD, so the error text itself is valid.
  const std::string refused = project.path().string() + "/caf\xEF\xBF\xBD.txt cannot be attached: its path is not valid UTF-8.";

  // Chosen in the chooser beside a file that can go.
  fendrel::testing::TestPlatform& platform = *h.cx.platform();
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.pick_attachments(false, w, cx); });
  ASSERT_TRUE(platform.answer_path_prompt(
      std::optional<std::vector<fs::path>>(std::vector<fs::path>{latin, project.path() / "README.md"})));
  frame();
  EXPECT_EQ(attachment_names(), std::vector<std::string>{"README.md"});
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.error; }), std::optional<std::string>(refused));
  const fs::path copies = at([](const Ai& ai, const Thread&) { return ai.attachments_dir; });
  // With an error code the iterator of a folder that does not exist is simply at its end, so the
  // loop passes without throwing when no copy was ever made.
  std::error_code missing;
  for (const fs::directory_entry& entry : fs::directory_iterator(copies, missing))
    EXPECT_EQ(entry.path().filename().native().find("caf"), std::string::npos) << "nothing of it was copied";

  // Dropped on the composer, as pasted paths arrive.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].error.reset(); });
  EXPECT_TRUE(paste(fendrel::ClipboardItem{{fendrel::ExternalPaths{{latin}}}}));
  frame();
  EXPECT_EQ(attachment_names(), std::vector<std::string>{"README.md"});
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.error; }), std::optional<std::string>(refused));

  // Attached from the file tree, where no copy is made.
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.threads[0].error.reset();
    ai.attach_context(files::AttachSelection{{.path = latin}}, w, cx);
  });
  frame();
  EXPECT_EQ(attachment_names(), std::vector<std::string>{"README.md"});
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.error; }), std::optional<std::string>(refused));

  // What is attached still goes with the message.
  h.engine->clear_sent();
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
      composer.set_value(std::string_view("look"), w, icx);
    });
    ai.send(w, cx);
  });
  frame();
  bool sent = false;
  for (const desktop::testing::FakeEngine::Sent& command : h.engine->sent())
    if (const auto* send = std::get_if<protocol::command::Send>(&command.command)) {
      sent = true;
      ASSERT_EQ(send->attachments.size(), 1u);
      EXPECT_EQ(send->attachments[0].name, "README.md");
    }
  // Without this flag the test would also pass if no Send went out, because the checks inside the
  // loop would not run.
  EXPECT_TRUE(sent);
}

TEST_F(AttachmentsWindow, LimitsAndStagingResultsThatFinishAfterASend) {
  // A clipboard of 10,000 paths is refused as a whole, and nothing is read.
  std::vector<fs::path> many(10000, project.path() / "README.md");
  EXPECT_TRUE(paste(fendrel::ClipboardItem{{fendrel::ExternalPaths{many}}}));
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.error; }), std::optional<std::string>(attachments::k_too_many));
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.staging; }), 0u);

  // Two failures and a file in one batch: the file added, one line each.
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.threads[0].error.reset();
    // The good file stands between two missing ones, which shows that a failure neither stops the
    // batch nor discards the file after it.
    ai.stage_paths(ai.threads[0].id,
                   {project.path() / "missing-a", project.path() / "src" / "main.rs", project.path() / "missing-b"}, w,
                   cx);
  });
  frame();
  EXPECT_EQ(attachment_names(), std::vector<std::string>{"main.rs"});
  const std::optional<std::string> error = at([](const Ai&, const Thread& t) { return t.error; });
  ASSERT_TRUE(error);
  // The system's own text, as it comes, one line a path.
  EXPECT_EQ(*error, "No such file or directory\nNo such file or directory");

  // Results that finish after the draft was cleared still reach it, their
  // failures with them.
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.threads[0].error.reset();
    ai.stage_paths(ai.threads[0].id, {project.path() / "README.md", project.path() / "missing-c"}, w, cx);
    // Cleared in the same update that starts the staging, so the results can only arrive
    // afterwards.
    ai.clear_draft(w, cx);
  });
  frame();
  EXPECT_EQ(attachment_names(), std::vector<std::string>{"README.md"});
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.error; }), std::optional<std::string>("No such file or directory"));
  // Back to zero although the draft was cleared in between: the success and the failure were both
  // counted off.
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.staging; }), 0u);
}

}  // namespace
}  // namespace desktop::ai
