// The `arcs` view. Nothing in it moves or takes input, so every frame is the
// same picture.
#include "arcs_view.h"

#include <array>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/plot/shape/arc.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using plot::shape::Arc;
using plot::shape::ArcSpan;

namespace {

constexpr float k_arcs_turn = 2 * std::numbers::pi_v<float>;
constexpr float k_arcs_box = 64;
constexpr float k_arcs_step_box = 32;

// Slices take these in turn.
constexpr std::array<Hsla, 6> k_arcs_colours = {
    k_accent,
    k_warm,
    hsla(0.38f, 0.55f, 0.45f, 1),
    hsla(0.8f, 0.5f, 0.55f, 1),
    hsla(0.13f, 0.8f, 0.5f, 1),
    hsla(0.52f, 0.6f, 0.45f, 1),
};

// One sector of a picture, its angles as fractions of a turn from twelve
// o'clock. Plain value.
struct ArcPiece {
  float inner;
  float outer;
  float from;
  float to;
  float pad;
  Hsla colour;
};

// The datum of every sector here: the view shows shapes, not data.
struct ArcsNoDatum {};

// A box of `size` × `size` with the sectors painted centred in it, in order.
Div arcs_picture(std::vector<ArcPiece> pieces, float size = k_arcs_box) {
  auto picture = canvas([](Bounds<Pixels>, Window&, App&) {},
                [pieces = std::move(pieces)](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                  static constexpr ArcsNoDatum datum;
                  for (std::size_t i = 0; i < pieces.size(); ++i) {
                    const ArcPiece& piece = pieces[i];
                    const ArcSpan<ArcsNoDatum> span{datum,
                                                    i,
                                                    (piece.to - piece.from) * 100,
                                                    piece.from * k_arcs_turn,
                                                    piece.to * k_arcs_turn,
                                                    piece.pad};
                    Arc{piece.inner, piece.outer}.paint(span, piece.colour, bounds, window);
                  }
                })
                     .size(sized(size, size));
  return div().flex_shrink(0.0f).child(std::move(picture));
}

// Consecutive sectors over a whole turn in proportion to `values`.
std::vector<ArcPiece> arcs_series(std::vector<float> values, float inner, float outer, float pad) {
  float total = 0;
  for (float value : values)
    total += value;
  std::vector<ArcPiece> pieces;
  float at = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float next = at + values[i] / total;
    pieces.push_back({inner, outer, at, next, pad, k_arcs_colours[i % k_arcs_colours.size()]});
    at = next;
  }
  return pieces;
}

// What the progress circle paints for `percent`: the whole track faded,
// then the progress from twelve o'clock.
std::vector<ArcPiece> arcs_progress(float percent, float inner, float outer) {
  std::vector<ArcPiece> pieces{{inner, outer, 0, 1, 0, k_accent.opacity(0.2f)}};
  if (percent > 0)
    pieces.push_back({inner, outer, 0, percent / 100, 0, k_accent});
  return pieces;
}

Div arcs_labelled(Div picture, std::string label) {
  return div()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .align_items(AlignItems::Center)
      .gap(DefiniteLength(px(3)))
      .child(std::move(picture))
      .child(caption(std::move(label), k_muted, 10));
}

struct ArcsView {
  Div render(Window&, Context<ArcsView>&) {
    Div rings = div()
                    .child(arcs_picture({{22, 30, 0, 1, 0, k_accent}}))
                    .child(arcs_picture({{28, 30, 0, 1, 0, k_ink}}))
                    .child(arcs_picture(arcs_progress(65, 22, 30)))
                    .child(arcs_picture(arcs_series({1, 1, 1, 1}, 18, 30, 0.1f)))
                    .child(arcs_picture({{10, 30, 0.625f, 0.875f, 0, k_warm}, {10, 30, 0.125f, 0.375f, 0, k_accent}}));
    Div pies = div()
                   .child(arcs_picture(arcs_series({35, 25, 20, 12, 8}, 0, 30, 0)))
                   .child(arcs_picture({{0, 30, 0, 0.25f, 0, k_accent}}))
                   .child(arcs_picture({{0, 30, 0.75f, 1.25f, 0, k_warm}}))
                   .child(arcs_picture({{0, 30, 0, 0.9f, 0, k_accent}, {0, 24, 0.9f, 1, 0, k_warm}}));
    Div padded = div()
                     .child(arcs_picture(arcs_series({1, 1, 1, 1, 1, 1}, 18, 30, 0.12f)))
                     .child(arcs_picture(arcs_series({1, 1, 1, 1, 1, 1}, 0, 30, 0.12f)))
                     .child(arcs_picture(arcs_series({1, 1, 1, 1, 1, 1, 1, 1}, 26, 30, 0.3f)))
                     // On the small inner circle the gap would swallow each
                     // sector; it is held to 80 % of the sweep.
                     .child(arcs_picture(arcs_series(std::vector<float>(12, 1), 6, 30, 0.25f)));
    Div steps = div();
    for (int percent = 0; percent <= 120; percent += 10)
      steps = auto(std::move(steps)).child(
          arcs_labelled(arcs_picture(arcs_progress(static_cast<float>(percent), 11, 16), k_arcs_step_box),
                        fmt::format("{} %", percent)));
    return view_page()
        .child(row("rings", std::move(rings)))
        .child(row("pie slices", std::move(pies)))
        .child(row("padded", std::move(padded)))
        .child(row("0 to 120 %", std::move(steps)));
  }
};

}  // namespace

AnyView make_arcs_view(App& app) {
  return AnyView(app.new_entity<ArcsView>([](Context<ArcsView>&) { return ArcsView{}; }));
}

}  // namespace fendrel_base::gallery
