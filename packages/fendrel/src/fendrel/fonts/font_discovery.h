// Finding font files through fontconfig: the face for a family, the face that
// covers a character, and the families installed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fendrel/style/font_properties.h"

typedef struct _FcConfig FcConfig;
typedef struct _FcFontSet FcFontSet;

namespace fendrel::fonts {

// A face in a font file. Plain value.
struct FaceLocation {
  std::string path;
  unsigned index = 0;

  friend auto operator<=>(const FaceLocation&, const FaceLocation&) = default;
};

// Threading: thread-safe (one mutex around every fontconfig call).
class FontDiscovery {
 public:
  // Loads fontconfig's configuration (the file FONTCONFIG_FILE names, else
  // the system's) on the first question, not here: made before the
  // platform starts, it would hold up the window by the configuration's
  // load, which the first question asks after the window's GL driver has
  // begun to load on a thread of its own.
  FontDiscovery();
  FontDiscovery(const FontDiscovery&) = delete;
  FontDiscovery& operator=(const FontDiscovery&) = delete;
  ~FontDiscovery();

  // The face fontconfig picks for the family at the weight and style. Unless
  // `accept_substitute`, none when fontconfig would substitute another
  // family: fontconfig always offers some face, and a substitute must not
  // hide a missing family from the fallback stack.
  std::optional<FaceLocation> match_family(std::string_view family, float weight, FontStyle style,
                                           bool accept_substitute);
  // The first face in fontconfig's order of preference for the weight and
  // style that has a glyph for `character`; colour faces first when
  // `prefer_color`.
  std::optional<FaceLocation> face_covering(char32_t character, float weight, FontStyle style, bool prefer_color);
  // Every family name of every installed face.
  std::vector<std::string> family_names();

 private:
  FcFontSet* sorted_fonts(float weight, FontStyle style);
  // Whether there is a configuration, loaded on the first call. Under the
  // mutex.
  bool load_config();

  std::mutex m_mutex;
  bool m_config_loaded = false;
  FcConfig* m_config = nullptr;
  // All faces in order of preference, per (weight, style).
  std::map<std::tuple<float, FontStyle>, FcFontSet*> m_sorted;
};

}  // namespace fendrel::fonts
