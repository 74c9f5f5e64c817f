// SVG text's fonts through fontconfig, FreeType and Pango's font maps.
#include "fendrel/fonts/svg_fonts.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "base/text.h"
#include "fendrel/app/asset_source.h"
#include "fendrel/util/log.h"

namespace fendrel::fonts {

namespace {

constexpr std::string_view k_log_target = "fendrel::svg_renderer";

// The faces of fontconfig's configuration, read once per process and only
// read afterwards (under its own lock: one configuration, many databases).
struct SystemFonts {
  std::mutex mutex;
  // A failed load leaves this null. `nearest_face` takes null as having no faces, so queries then
  // fall through to the added fonts.
  FcConfig* config = FcInitLoadConfigAndFonts();
};

// The function-local static makes the first call load the configuration exactly once, even when
// several threads arrive together. The object is never deleted, so code still running at process
// exit can use it. Callers take `mutex` before handing `config` to fontconfig.
SystemFonts& system_fonts() {
  static SystemFonts* fonts = new SystemFonts();  // lives as long as the process
  return *fonts;
}

struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};

// The face of `family` in `config` nearest to weight 400 (fontconfig's
// regular), normal width and upright.
std::optional<FaceLocation> nearest_face(FcConfig* config, std::string_view family) {
  if (config == nullptr)
    return std::nullopt;
  const std::string name(family);
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_WIDTH, FC_SLANT, nullptr));
  std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(config, pattern.get(), objects.get()));
  if (!set)
    return std::nullopt;
  std::optional<FaceLocation> best;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* face = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
      continue;
    int index = 0;
    FcPatternGetInteger(face, FC_INDEX, 0, &index);
    // Each property starts at its regular value because the getters write only on a match. A face
    // that states no weight, width or slant is therefore ranked as regular, not skipped.
    double weight = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(face, FC_WEIGHT, 0, &weight);
    double width = FC_WIDTH_NORMAL;
    FcPatternGetDouble(face, FC_WIDTH, 0, &width);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(face, FC_SLANT, 0, &slant);
    // Style first, then width, then weight.
    const double distance = (slant == FC_SLANT_ROMAN ? 0 : 1e6) + std::abs(width - FC_WIDTH_NORMAL) * 1e3 +
                            std::abs(weight - FC_WEIGHT_REGULAR);
    // Smaller is better. With fontconfig's scales, an upright bold face scores 200 - 80 = 120, an
    // upright condensed one |75 - 100| * 1000 = 25000, and a regular italic 1000000, so the bold
    // one wins. The strict comparison keeps the face listed first on a tie.
    if (distance < best_distance) {
      best_distance = distance;
      best = FaceLocation{reinterpret_cast<const char*>(file), static_cast<unsigned>(index)};
    }
  }
  return best;
}

// A character every emoji font maps: a face of an emoji family without it
// is not an emoji face.
constexpr char32_t k_emoji_probe = U'\U0001F600';

}  // namespace

// These keywords are also the family names that the rules in `make_layout_config` test for, so
// changing one changes which requests the rules catch.
std::string_view generic_family_keyword(GenericFamily family) {
  switch (family) {
    case GenericFamily::SansSerif:
      return "sans-serif";
    case GenericFamily::Serif:
      return "serif";
    case GenericFamily::Monospace:
      return "monospace";
    case GenericFamily::Cursive:
      return "cursive";
    case GenericFamily::Fantasy:
      return "fantasy";
  }
  // Reached only by a value outside the enumeration, which is undefined behaviour. A new
  // enumerator needs its own case above.
  std::unreachable();
}

// `m_added` starts as an empty configuration separate from the process's current one. The names in
// `m_generic` must stand in the order of `GenericFamily`, since the enumerator's value is used as
// the index.
SvgFontDatabase::SvgFontDatabase(bool system_fonts)
    : m_system_fonts(system_fonts),
      m_added(FcConfigCreate()),
      m_generic{"Arial", "Times New Roman", "Courier New", "Comic Sans MS", "Impact"} {}

std::unique_ptr<SvgFontDatabase> SvgFontDatabase::with_system_fonts() {
  // Called for its side effect: the installed faces are loaded now instead of during the first
  // query.
  system_fonts();
  return std::unique_ptr<SvgFontDatabase>(new SvgFontDatabase(true));
}

std::unique_ptr<SvgFontDatabase> SvgFontDatabase::without_system_fonts() {
  return std::unique_ptr<SvgFontDatabase>(new SvgFontDatabase(false));
}

// The descriptors stay open until here because the added faces are known by paths that resolve
// only while their descriptor is open.
SvgFontDatabase::~SvgFontDatabase() {
  FcConfigDestroy(m_added);
  for (const int fd : m_added_fds)
    ::close(fd);
}

base::Result<void> SvgFontDatabase::add_font_data(std::vector<std::uint8_t> bytes) {
  // fontconfig adds faces by file name only: the bytes get an anonymous
  // file of their own, which goes with the process and never touches a disk.
  const int fd = memfd_create("svg-font", MFD_CLOEXEC);
  if (fd < 0)
    return base::failure("no memory file could hold the font");
  // One write may take fewer bytes than asked, so the loop goes on from where the last one
  // stopped. Empty input skips the loop and is turned down later, when no face turns up in the
  // file.
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      ::close(fd);
      return base::failure("the font could not be written to its memory file");
    }
    written += static_cast<std::size_t>(n);
  }
  // Descriptor 7, for example, becomes "/proc/self/fd/7". The path can be opened again for as long
  // as the descriptor is open, which `make_layout_config` and `glyph_form` rely on. Open
  // descriptors have distinct numbers, so no two added fonts share a name.
  const std::string file = fmt::format("/proc/self/fd/{}", fd);
  std::lock_guard lock(m_mutex);
  auto face_count = [this] {
    const FcFontSet* set = FcConfigGetFonts(m_added, FcSetApplication);
    return set != nullptr ? set->nfont : 0;
  };
  // The count is compared before and after because the call's own success is not taken as proof of
  // a face. If it was 2 and is still 2, the data is refused and the descriptor closed.
  const int before = face_count();
  if (!FcConfigAppFontAddFile(m_added, reinterpret_cast<const FcChar8*>(file.c_str())) || face_count() == before) {
    ::close(fd);
    return base::failure("the data holds no font face");
  }
  // Success hands the descriptor to the database, which closes it in the destructor. The two lists
  // grow together, so the same index means the same font.
  m_added_files.push_back(file);
  m_added_fds.push_back(fd);
  return {};
}

std::optional<FaceLocation> SvgFontDatabase::query(std::string_view family) const {
  std::lock_guard lock(m_mutex);
  return query_locked(family);
}

// The caller must hold `m_mutex`. Installed faces are searched first and hide an added face of the
// same family. The system lock is taken inside `m_mutex`, and that order must be kept everywhere
// to avoid deadlock.
std::optional<FaceLocation> SvgFontDatabase::query_locked(std::string_view family) const {
  if (m_system_fonts) {
    SystemFonts& system = system_fonts();
    std::lock_guard lock(system.mutex);
    if (std::optional<FaceLocation> face = nearest_face(system.config, family))
      return face;
  }
  return nearest_face(m_added, family);
}

const std::string& SvgFontDatabase::generic_family(GenericFamily family) const {
  std::lock_guard lock(m_mutex);
  return m_generic[static_cast<std::size_t>(family)];
}

// Affects only configurations made afterwards, because `make_layout_config` copies the names into
// its rules.
void SvgFontDatabase::set_generic_family(GenericFamily family, std::string name) {
  std::lock_guard lock(m_mutex);
  m_generic[static_cast<std::size_t>(family)] = std::move(name);
}

FcConfig* SvgFontDatabase::make_layout_config() const {
  // The emoji families are gathered before the lock is taken: `emoji_families` goes through
  // `query`, which locks `m_mutex` itself, and that mutex is not recursive.
  std::string emoji;
  for (const std::string& family : emoji_families())
    emoji += fmt::format("<string>{}</string>", base::unicode::escape_markup(family));
  std::lock_guard lock(m_mutex);
  // The rules come before the configuration's own, so that each generic
  // family's name stands before the families the configuration puts in
  // front of that generic family.
  std::string rules = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
  // One test per generic keyword, each with qual "all" and "not_eq". Together they hold only when
  // no family in the request is a generic one.
  std::string any_generic;
  for (const GenericFamily family : k_generic_families)
    any_generic += fmt::format("<test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>{}</string></test>",
                               generic_family_keyword(family));
  // This rule must precede the per-family ones so that the keyword it appends is expanded by them.
  // With sans-serif set to "IBM Plex Sans", a request for "Foo" becomes "Foo, sans-serif" and then
  // "Foo, IBM Plex Sans, sans-serif".
  rules += fmt::format(
      "<match target=\"pattern\">{}<edit name=\"family\" mode=\"append_last\"><string>sans-serif</string></edit>"
      "</match>\n",
      any_generic);
  // "prepend" inserts the name directly before the matched keyword, so families asked for earlier
  // keep their place. Strong binding gives the name the weight of one the text requested itself.
  // Names are escaped because a bare "&" would make the rules invalid XML.
  for (const GenericFamily family : k_generic_families)
    rules += fmt::format(
        "<match target=\"pattern\"><test name=\"family\"><string>{}</string></test>"
        "<edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>{}</string></edit></match>\n",
        generic_family_keyword(family), base::unicode::escape_markup(m_generic[static_cast<std::size_t>(family)]));
  // Pango asks for the family "emoji" for a run of emoji.
  if (!emoji.empty())
    rules += fmt::format(
        "<match target=\"pattern\"><test name=\"family\"><string>emoji</string></test>"
        "<edit name=\"family\" mode=\"prepend\" binding=\"strong\">{}</edit></match>\n",
        emoji);
  rules += "</fontconfig>\n";
  FcConfig* config = FcConfigCreate();
  // A null result is passed on. `PangoSvgTextFonts` then leaves the thread's default font map in
  // use.
  if (config == nullptr)
    return nullptr;
  // A failure to read these rules, or the configuration file below, is only logged. The
  // configuration is still built from whatever was read.
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue))
    log_warn(k_log_target, "SVG text's font rules could not be read");
  // The configuration file fontconfig itself would read (FONTCONFIG_FILE,
  // else the system's).
  if (m_system_fonts && !FcConfigParseAndLoad(config, nullptr, FcTrue))
    log_warn(k_log_target, "fontconfig's configuration could not be read for SVG text");
  // Scans the font directories this configuration names. The faces held by `system_fonts()` belong
  // to another configuration and are not reused.
  FcConfigBuildFonts(config);
  // Faces in `m_added` belong to that configuration, so each file is added again by path. Without
  // system fonts these are the only faces here.
  for (const std::string& file : m_added_files)
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
  return config;
}

void load_bundled_fonts(const AssetSource* assets, SvgFontDatabase& database) {
  for (const std::string_view path : k_bundled_font_paths) {
    // Tested inside the loop so that every path gets its own warning.
    if (assets == nullptr) {
      log_warn(k_log_target, "Bundled font not found: {}", path);
      continue;
    }
    base::Result<std::optional<std::vector<std::uint8_t>>> loaded = assets->load(path);
    if (!loaded) {
      log_warn(k_log_target, "Failed to load bundled font {}: {}", path, loaded.error().message);
      continue;
    }
    // The load has three outcomes: an error, success with an empty optional for an absent file,
    // and success with the bytes. Hence the double dereference further down.
    if (!*loaded) {
      log_warn(k_log_target, "Bundled font not found: {}", path);
      continue;
    }
    if (base::Result<void> added = database.add_font_data(std::move(**loaded)); !added)
      log_warn(k_log_target, "Failed to load bundled font {}: {}", path, added.error().message);
  }
}

// A name is kept when any installed or added face carries it, so fonts must be added before this
// runs. With Arial installed but not Courier New, sans-serif stays "Arial" and monospace becomes
// "Lilex".
void fix_generic_font_families(SvgFontDatabase& database) {
  for (const GenericFamily family : k_generic_families) {
    if (database.query(database.generic_family(family)))
      continue;
    database.set_generic_family(family, family == GenericFamily::Monospace ? "Lilex" : "IBM Plex Sans");
  }
}

// Every call opens its own FreeType library and face, so nothing is shared between threads and no
// lock is needed. Each failure leaves the result at `None`.
GlyphForm glyph_form(const FaceLocation& face, char32_t character) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
    return GlyphForm::None;
  GlyphForm form = GlyphForm::None;
  FT_Face ft_face = nullptr;
  if (FT_New_Face(library, face.path.c_str(), static_cast<FT_Long>(face.index), &ft_face) == 0) {
    // Any Unicode map: the face's first one is not always Unicode.
    FT_UInt glyph = 0;
    // Glyph index 0 means the character is missing, so the search continues through the Unicode
    // maps until one gives a nonzero index.
    for (FT_Int i = 0; i < ft_face->num_charmaps && glyph == 0; ++i) {
      FT_CharMap map = ft_face->charmaps[i];
      if (map->encoding == FT_ENCODING_UNICODE && FT_Set_Charmap(ft_face, map) == 0)
        glyph = FT_Get_Char_Index(ft_face, static_cast<FT_ULong>(character));
    }
    if (glyph != 0) {
      // A face of bitmaps alone is not scalable, whatever its glyph table.
      const bool outline = FT_IS_SCALABLE(ft_face) &&
                           FT_Load_Glyph(ft_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0 &&
                           ft_face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
      // The conditions above run left to right, so the glyph's format is read only after a
      // successful load. Unscaled loading needs no size to be set. A mapped glyph that yields no
      // outline counts as a picture: a bitmap-only emoji face fails the scalable test and ends
      // here.
      form = outline ? GlyphForm::Outline : GlyphForm::Picture;
    }
    FT_Done_Face(ft_face);
  }
  FT_Done_FreeType(library);
  return form;
}

// A picture glyph counts as present too. Callers that need an outline must ask `glyph_form`.
bool font_has_char(const SvgFontDatabase&, const FaceLocation& face, char32_t character) {
  return glyph_form(face, character) != GlyphForm::None;
}

// Must not be called with `m_mutex` held, since `query` locks it for each family. When no family
// qualifies, the list is empty and `make_layout_config` writes no emoji rule.
std::vector<std::string> SvgFontDatabase::emoji_families() const {
  std::vector<std::string> families;
  for (const std::string_view family : k_emoji_families) {
    const std::optional<FaceLocation> face = query(family);
    if (face && font_has_char(*this, *face, k_emoji_probe) && glyph_form(*face, k_emoji_probe) == GlyphForm::Outline)
      families.emplace_back(family);
  }
  return families;
}

namespace {

// Takes an untyped pointer so that it can serve a `unique_ptr<void>`, which is how the font maps
// are stored.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// A layout configuration behind one Pango font map per thread (Pango's
// font maps are not to be shared between threads).
class PangoSvgTextFonts final : public SvgTextFonts {
 public:
  // The layout configuration is made once, here, from the member and not from the parameter, which
  // has already been moved from. The database must therefore be completely filled beforehand.
  explicit PangoSvgTextFonts(std::unique_ptr<SvgFontDatabase> database)
      : m_database(std::move(database)), m_config(m_database->make_layout_config()) {}
  // The maps go first, then the configuration they were given. The database is destroyed after
  // this body, so the memory files behind the added fonts outlast both.
  ~PangoSvgTextFonts() override {
    m_maps.clear();
    if (m_config != nullptr)
      FcConfigDestroy(m_config);
  }

  // Pair each call with one `leave` on the same thread, since both the default map and the stack
  // belong to the thread. Nested calls must be undone in reverse order.
  void enter() const override {
    PangoFontMap* map = map_of_this_thread();
    // The thread's default map, kept to be put back.
    PangoFontMap* previous = pango_cairo_font_map_get_default();
    // Setting a new default drops Pango's reference to the old map, so one is held here until
    // `leave` restores it.
    g_object_ref(previous);
    // Pushed even when there is no map to install, so that `leave` always has a matching entry to
    // pop.
    t_previous.push_back(previous);
    if (map != nullptr)
      pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
  }

  void leave() const override {
    if (t_previous.empty())
      return;
    PangoFontMap* previous = t_previous.back();
    t_previous.pop_back();
    // Setting the default takes a new reference, so the one held since `enter` is released only
    // afterwards.
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(previous));
    g_object_unref(previous);
  }

 private:
  PangoFontMap* map_of_this_thread() const {
    if (m_config == nullptr)
      return nullptr;
    std::lock_guard lock(m_mutex);
    auto& slot = m_maps[std::this_thread::get_id()];
    if (!slot) {
      // The FreeType kind is requested explicitly because the cast to a fontconfig font map below
      // needs that backend.
      PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
      // The slot stays empty on failure, so the thread's next `enter` tries again.
      if (map == nullptr)
        return nullptr;
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), m_config);
      slot.reset(map);
    }
    return static_cast<PangoFontMap*>(slot.get());
  }

  // Kept although drawing never queries it: its open descriptors are what the added fonts' paths
  // in `m_config` resolve to. It must be declared before `m_config`, whose initialiser uses it.
  std::unique_ptr<SvgFontDatabase> m_database;
  FcConfig* m_config = nullptr;
  mutable std::mutex m_mutex;
  mutable std::unordered_map<std::thread::id, std::unique_ptr<void, GObjectUnref>> m_maps;
  // Shared by all instances on a thread, so nesting different renderers' fonts also has to unwind
  // in reverse order.
  static thread_local std::vector<PangoFontMap*> t_previous;
};

thread_local std::vector<PangoFontMap*> PangoSvgTextFonts::t_previous;

// The order matters: the bundled fonts are added first so that the generic names are checked
// against them too, and the layout configuration is made last because it copies both files and
// names.
std::shared_ptr<const SvgTextFonts> text_fonts_from(std::unique_ptr<SvgFontDatabase> database,
                                                    const std::shared_ptr<const AssetSource>& assets) {
  load_bundled_fonts(assets.get(), *database);
  fix_generic_font_families(*database);
  return svg_text_fonts_of(std::move(database));
}

}  // namespace

std::shared_ptr<const SvgTextFonts> svg_text_fonts_of(std::unique_ptr<SvgFontDatabase> database) {
  return std::make_shared<PangoSvgTextFonts>(std::move(database));
}

std::shared_ptr<const SvgTextFonts> make_svg_text_fonts(const std::shared_ptr<const AssetSource>& assets) {
  return text_fonts_from(SvgFontDatabase::with_system_fonts(), assets);
}

std::shared_ptr<const SvgTextFonts> make_svg_text_fonts_without_system_fonts(
    const std::shared_ptr<const AssetSource>& assets) {
  return text_fonts_from(SvgFontDatabase::without_system_fonts(), assets);
}

}  // namespace fendrel::fonts
