// The application's text system and the dormant missing-glyph channel.
#include "fendrel/text_system/text_system.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "fendrel/text_system/line_wrapper.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// Missing-glyph channel

bool MissingGlyphQueue::try_send(QueuedMissingGlyph glyph) {
  std::lock_guard lock(m_mutex);
  // A closed queue and a full one look alike to the sender: false, and the glyph is not queued.
  // Testing and pushing under one lock keeps two senders from both taking the last free place.
  if (m_closed || m_items.size() >= k_capacity)
    return false;
  m_items.push_back(std::move(glyph));
  return true;
}

void MissingGlyphQueue::close() {
  std::lock_guard lock(m_mutex);
  // Flag and clearing share the lock, so a sender that was waiting for it finds the queue closed
  // and cannot refill it.
  m_closed = true;
  m_items.clear();
}

std::size_t MissingGlyphQueue::size() const {
  std::lock_guard lock(m_mutex);
  return m_items.size();
}

// ---------------------------------------------------------------------------
// Construction

std::size_t FontIdWithSizeHash::operator()(const FontIdWithSize& key) const {
  // −0 reads as +0: the two compare equal, so they must hash alike.
  float size = key.font_size.value() == 0 ? 0.0f : key.font_size.value();
  std::size_t hash = std::hash<std::size_t>{}(key.font_id.value);
  // Mixes the exact bits of the size into the hash of the id, so an identical NaN, which the key's
  // equality accepts, also hashes alike.
  return hash ^ (std::bit_cast<std::uint32_t>(size) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
}

// Callers outside the class cannot name the private Token, which steers them here. The system is
// thus owned by a shared_ptr from the start, as `shared_from_this` in `line_wrapper` requires.
std::shared_ptr<TextSystem> TextSystem::create(std::shared_ptr<PlatformTextSystem> platform_text_system) {
  return std::make_shared<TextSystem>(Token{}, std::move(platform_text_system));
}

TextSystem::TextSystem(Token, std::shared_ptr<PlatformTextSystem> platform_text_system)
    : m_platform_text_system(std::move(platform_text_system)),
      m_font_generation(std::make_shared<std::atomic<std::size_t>>(0)) {
  auto missing_generation = std::make_shared<std::atomic<std::size_t>>(0);
  auto queue = std::make_shared<MissingGlyphQueue>();
  m_fallback_fonts.reserve(std::size(k_fallback_families));
  for (const char* family : k_fallback_families)
    m_fallback_fonts.push_back(Font{SharedString::from_static(family), FontFeatures{}, FontFallbacks{},
                                    FontWeight::normal(), FontStyle::Normal});
  // Reporter and receiver share one counter and one queue. The reporter must copy the pointers
  // before the next line moves them away; in the other order it would hold null pointers.
  m_missing_glyph_reporter = MissingGlyphReporter{missing_generation, queue};
  m_missing_glyph_receiver.emplace(std::move(missing_generation), std::move(queue));
}

// Defined here because the pool's unique_ptr needs the complete LineWrapper to delete it, and the
// header only forward-declares that class.
TextSystem::~TextSystem() = default;

// ---------------------------------------------------------------------------
// Fonts

base::Result<FontId> TextSystem::font_id(const Font& font) {
  {
    std::shared_lock lock(m_font_id_mutex);
    auto found = m_font_id_cache.find(font);
    if (found != m_font_id_cache.end()) {
      if (found->second)
        return *found->second;
      return base::failure(found->second.error().message);
    }
  }
  // The platform is asked with no lock held, so a slow lookup does not block readers of the cache.
  // Two threads may therefore ask for the same font; the later answer overwrites the earlier.
  base::Result<FontId> outcome = m_platform_text_system->font_id(font);
  std::unique_lock lock(m_font_id_mutex);
  base::Result<FontId> stored = outcome ? base::Result<FontId>(*outcome) : base::failure(outcome.error().message);
  m_font_id_cache.insert_or_assign(font, std::move(stored));
  return outcome;
}

FontId TextSystem::resolve_font(const Font& font) {
  if (auto id = font_id(font))
    return *id;
  // Each attempt goes through `font_id`, so a family that has already failed is passed over from
  // the cache without asking the platform.
  for (const Font& fallback : m_fallback_fonts)
    if (auto id = font_id(fallback))
      return *id;
  std::string families;
  for (const Font& fallback : m_fallback_fonts)
    families += (families.empty() ? "" : ", ") + fallback.family.str();
  fatal(fmt::format("failed to resolve font '{}' or any of the fallbacks: {}", font.family.view(), families));
}

std::optional<Font> TextSystem::get_font_for_id(FontId id) const {
  std::shared_lock lock(m_font_id_mutex);
  // A linear search in map order: when several requests resolved to the same face, which of them
  // is returned is unspecified. After `add_fonts` an id is found only once some font has resolved
  // to it again.
  for (const auto& [font, outcome] : m_font_id_cache)
    if (outcome && *outcome == id)
      return font;
  return std::nullopt;
}

std::vector<std::string> TextSystem::all_font_names() const {
  std::vector<std::string> names = m_platform_text_system->all_font_names();
  std::sort(names.begin(), names.end());
  // `unique` removes only equal neighbours, so the sort has to come first: Ubuntu, Arial, Ubuntu
  // becomes Arial, Ubuntu, Ubuntu and then Arial, Ubuntu.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

base::Result<void> TextSystem::add_fonts(std::vector<FontData> fonts) {
  // A failure returns from here, before the cache or either counter is touched. When the counters
  // rise, the platform already has the files and the old resolutions have been dropped.
  TRY(m_platform_text_system->add_fonts(std::move(fonts)));
  {
    std::unique_lock lock(m_font_id_mutex);
    m_font_id_cache.clear();
  }
  m_missing_glyph_reporter.generation->fetch_add(1);
  m_font_generation->fetch_add(1);
  return {};
}

// ---------------------------------------------------------------------------
// Metrics

const FontMetrics& TextSystem::metrics(FontId font_id) {
  // References into the map stay valid: entries are never removed.
  {
    std::shared_lock lock(m_metrics_mutex);
    auto found = m_metrics_cache.find(font_id);
    if (found != m_metrics_cache.end())
      return found->second;
  }
  std::unique_lock lock(m_metrics_mutex);
  // Looked up again because another thread may have added the face between the release of the
  // shared lock and this one. The reference returned outlives the lock: a rehash of an
  // unordered_map does not move its elements.
  auto found = m_metrics_cache.find(font_id);
  if (found == m_metrics_cache.end())
    found = m_metrics_cache.emplace(font_id, m_platform_text_system->font_metrics(font_id)).first;
  return found->second;
}

std::uint32_t TextSystem::units_per_em(FontId font_id) { return metrics(font_id).units_per_em; }

Pixels TextSystem::cap_height(FontId font_id, Pixels font_size) {
  const FontMetrics& face = metrics(font_id);
  // A cap height of 1400 in a face of 2000 units per em gives 0.7, so 14 pixels at size 20.
  return font_size * (face.cap_height / static_cast<float>(face.units_per_em));
}

Bounds<Pixels> TextSystem::bounding_box(FontId font_id, Pixels font_size) {
  const FontMetrics& face = metrics(font_id);
  auto units = static_cast<float>(face.units_per_em);
  auto scale = [&](float value) { return font_size * (value / units); };
  const Bounds<float>& box = face.bounding_box;
  return {{scale(box.origin.x), scale(box.origin.y)}, {scale(box.size.width), scale(box.size.height)}};
}

base::Result<Size<Pixels>> TextSystem::advance(FontId font_id, Pixels font_size, char32_t character) {
  std::optional<GlyphId> glyph = m_platform_text_system->glyph_for_char(font_id, character);
  if (!glyph) {
    char bytes[4];
    std::size_t length = utf8::encode(character, bytes);
    return base::failure(fmt::format("glyph not found for character '{}'", std::string_view(bytes, length)));
  }
  // The platform answers in font units: an advance of 600 in a face of 1000 units per em is 6
  // pixels at size 10. Only the units per em come from a cache.
  Size<float> advance = TRY(m_platform_text_system->advance(font_id, *glyph));
  auto units = static_cast<float>(units_per_em(font_id));
  return Size<Pixels>{font_size * (advance.width / units), font_size * (advance.height / units)};
}

Pixels TextSystem::layout_width(FontId font_id, Pixels font_size, char32_t character) {
  char bytes[4];
  std::size_t length = utf8::encode(character, bytes);
  // The run length is in bytes, not characters, so that the single run covers the whole text: 2
  // for é, 3 for €.
  FontRun run{length, font_id};
  return m_platform_text_system->layout_line(std::string_view(bytes, length), font_size, {&run, 1}).width;
}

base::Result<Bounds<DevicePixels>> TextSystem::raster_bounds(const RenderGlyphParams& params) {
  {
    std::shared_lock lock(m_raster_bounds_mutex);
    auto found = m_raster_bounds_cache.find(params);
    if (found != m_raster_bounds_cache.end())
      return found->second;
  }
  std::unique_lock lock(m_raster_bounds_mutex);
  auto found = m_raster_bounds_cache.find(params);
  if (found != m_raster_bounds_cache.end())
    return found->second;
  // Asked under the exclusive lock, so threads that miss on the same glyph together do not each
  // ask once one has succeeded. TRY leaves before the insertion, which keeps failures out of the
  // cache.
  Bounds<DevicePixels> bounds = TRY(m_platform_text_system->glyph_raster_bounds(params));
  m_raster_bounds_cache.insert_or_assign(params, bounds);
  return bounds;
}

// ---------------------------------------------------------------------------
// Pools

LineWrapperHandle TextSystem::line_wrapper(Font font, Pixels font_size) {
  std::shared_ptr<TextSystem> self = shared_from_this();
  std::unique_ptr<LineWrapper> wrapper;
  {
    std::lock_guard lock(m_wrapper_pool_mutex);
    // The pool lock is held while this takes the font id lock. Code that holds the font id lock
    // must therefore not reach for the pool, or the two could deadlock.
    FontId id = resolve_font(font);
    // Creates the entry even when no wrapper is idle; `return_line_wrapper` relies on finding it.
    // The key is the resolved face, so requests that fall back to the same face share wrappers.
    auto& idle = m_wrapper_pool[FontIdWithSize{id, font_size}];
    if (!idle.empty()) {
      wrapper = std::move(idle.back());
      idle.pop_back();
    } else {
      wrapper = std::make_unique<LineWrapper>(*this, id, font_size);
    }
  }
  return LineWrapperHandle(std::move(wrapper), std::move(self));
}

void TextSystem::return_line_wrapper(std::unique_ptr<LineWrapper> wrapper) {
  std::lock_guard lock(m_wrapper_pool_mutex);
  // The key is rebuilt from the wrapper itself, so its font id and size must still be those it was
  // lent with.
  auto found = m_wrapper_pool.find(FontIdWithSize{wrapper->font_id(), wrapper->font_size()});
  if (found == m_wrapper_pool.end())
    fatal("a returned line wrapper has no pool entry");
  found->second.push_back(std::move(wrapper));
}

std::vector<FontRun> TextSystem::take_font_runs() {
  std::vector<FontRun> runs;
  {
    std::lock_guard lock(m_font_run_pool_mutex);
    if (!m_font_run_pool.empty()) {
      runs = std::move(m_font_run_pool.back());
      m_font_run_pool.pop_back();
    }
  }
  // Emptied on the way out rather than on return; clearing keeps the capacity, so a reused list
  // can often be filled without allocating.
  runs.clear();
  return runs;
}

void TextSystem::return_font_runs(std::vector<FontRun> runs) {
  std::lock_guard lock(m_font_run_pool_mutex);
  m_font_run_pool.push_back(std::move(runs));
}

// ---------------------------------------------------------------------------
// Handles

LineWrapperHandle& LineWrapperHandle::operator=(LineWrapperHandle&& other) noexcept {
  if (this != &other) {
    // The wrapper held so far goes back to its own system before both members are overwritten.
    // Without the self-assignment test, this would empty the very handle being assigned from.
    give_back();
    m_wrapper = std::move(other.m_wrapper);
    m_text_system = std::move(other.m_text_system);
  }
  return *this;
}

void LineWrapperHandle::give_back() {
  // Moving the wrapper out leaves null, so a second call returns nothing twice. The system is
  // released last, since this handle may hold the final reference to it.
  if (m_wrapper && m_text_system)
    m_text_system->return_line_wrapper(std::move(m_wrapper));
  m_text_system.reset();
}

}  // namespace fendrel
