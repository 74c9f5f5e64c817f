// The code editor's document colours: the conversion of the language
// server's colours and the request that fetches them (lsp.h).
#include <algorithm>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::Window;

namespace {

using EditorState = InputBaseState<EditorMode>;

// A larger colour reply is taken for a misbehaving server and ignored.
constexpr std::size_t k_max_document_colors = 10'000;

// Waits, asks the colour source inside the window, and takes the reply into
// the editor when it changes the list. Every way out before the last step
// (a gone window or application, a failed reply, one too large) changes
// nothing. The frame holds `input` strongly until the job ends.
fendrel::Task<void> document_colors_job(fendrel::Entity<EditorState> input, Rope snapshot,
                                        std::shared_ptr<DocumentColorProvider> provider,
                                        fendrel::AsyncWindowContext async, fendrel::Duration delay) {
  co_await async.app().background_executor().timer(delay);
  auto asked = async.update([&](fendrel::AnyView&, Window& window, App& app) {
    return provider->document_colors(snapshot, window, app);
  });
  if (!asked)
    co_return;
  fendrel::Task<base::Result<std::vector<ColorInformation>>> request = std::move(*asked);
  base::Result<std::vector<ColorInformation>> reply = co_await std::move(request);
  if (!reply || reply->size() > k_max_document_colors)
    co_return;
  std::vector<DocumentColor> colors = document_colors_from_response(*reply);
  base::Result<void> applied = async.app().update([&](App& app) {
    app.update_entity(input, [&](EditorState& state, fendrel::Context<EditorState>& cx) {
      std::vector<DocumentColor>& stored = state.extras().lsp.document_colors;
      if (stored == colors)
        return;
      stored = std::move(colors);
      cx.notify();
    });
  });
  static_cast<void>(applied);
}

}  // namespace

fendrel::Hsla hsla_from_lsp_color(const LspColor& color) {
  const float max = std::max({color.red, color.green, color.blue});
  const float min = std::min({color.red, color.green, color.blue});
  const float lightness = (max + min) / 2;
  const float d = max - min;
  float saturation = 0;
  if (lightness != 0 && lightness != 1)
    saturation = lightness < 0.5F ? d / (2 * lightness) : d / (2 - 2 * lightness);
  float hue = 0;
  if (d != 0) {
    if (max == color.red) {
      hue = std::fmod((color.green - color.blue) / d, 6.0F);
      if (hue < 0)
        hue += 6;
      hue /= 6;
    } else if (max == color.green) {
      hue = ((color.blue - color.red) / d + 2) / 6;
    } else {
      hue = ((color.red - color.green) / d + 4) / 6;
    }
  }
  return fendrel::hsla(hue, saturation, lightness, color.alpha);
}

std::vector<DocumentColor> document_colors_from_response(std::span<const ColorInformation> reply) {
  std::vector<DocumentColor> colors;
  colors.reserve(reply.size());
  for (const ColorInformation& info : reply)
    colors.push_back({info.range, hsla_from_lsp_color(info.color)});
  std::ranges::stable_sort(colors, [](const DocumentColor& a, const DocumentColor& b) {
    return position_before(a.range.start, b.range.start);
  });
  return colors;
}

void update_document_colors(EditorState& state, Window& window, fendrel::Context<EditorState>& cx) {
  Lsp& lsp = state.extras().lsp;
  if (!lsp.document_color_provider)
    return;
  lsp.document_colors_task =
      cx.spawn_in(window, [input = cx.entity(), snapshot = state.text(), provider = lsp.document_color_provider,
                           delay = lsp.refresh_delay](fendrel::WeakEntity<EditorState>,
                                                      fendrel::AsyncWindowContext& async) {
        return document_colors_job(input, snapshot, provider, async, delay);
      });
}

}  // namespace fendrel_base::input
