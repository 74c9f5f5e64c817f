/*
 * Answers asset requests from icon files built into the program. A single path is looked up in a
 * hash table made on first use, while a listing scans the embedded files directly and so keeps
 * their order. Both work on the full path, and all callers receive the same source object.
 */
#include "fendrel_component/icon/builtin_assets.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "fendrel_component/icon_assets/embedded_files.h"

namespace fendrel_component::icon {

namespace {

// Threading: thread-safe (constant data, a lookup table built once).
class BuiltinIconAssets final : public fendrel::AssetSource {
 public:
  // Only an exact path matches. An unknown one is a success holding no value, not an error, and a
  // hit returns a copy of the bytes.
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view path) const override {
    const auto& files = by_path();
    const auto found = files.find(path);
    if (found == files.end())
      return std::nullopt;
    return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
  }

  base::Result<std::vector<std::string>> list(std::string_view path) const override {
    std::string prefix(path);
    // The added slash makes "icons" match "icons/x.svg" but not "icons-x/y.svg". An empty prefix
    // stays empty and matches every file.
    if (!prefix.empty() && prefix.back() != '/')
      prefix.push_back('/');
    std::vector<std::string> paths;
    for (const icon_assets::EmbeddedFile& file : icon_assets::embedded_files())
      if (file.path.starts_with(prefix))
        paths.emplace_back(file.path);
    return paths;
  }

 private:
  using Table = std::unordered_map<std::string_view, std::span<const std::uint8_t>>;
  static const Table& by_path() {
    // The table holds views into the embedded files, not copies, so that data must outlive it.
    static const Table table = [] {
      Table built;
      for (const icon_assets::EmbeddedFile& file : icon_assets::embedded_files())
        built.emplace(file.path, file.bytes);
      return built;
    }();
    return table;
  }
};

}  // namespace

std::shared_ptr<fendrel::AssetSource> builtin_asset_source() {
  static const std::shared_ptr<fendrel::AssetSource> source = std::make_shared<BuiltinIconAssets>();
  return source;
}

}  // namespace fendrel_component::icon
