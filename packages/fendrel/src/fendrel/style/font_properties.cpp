// Shared font feature and fallback lists.
#include "fendrel/style/font_properties.h"

#include <algorithm>
#include <utility>

namespace fendrel {

// An empty list shares nothing, so that every empty value compares and copies
// the same way as the default one.
template <class T>
static std::shared_ptr<const std::vector<T>> share(std::vector<T> items) {
  if (items.empty())
    return nullptr;
  return std::make_shared<const std::vector<T>>(std::move(items));
}

template <class T>
static std::span<const T> view(const std::shared_ptr<const std::vector<T>>& list) {
  if (!list)
    return {};
  return *list;
}

template <class T>
static bool same_lists(const std::shared_ptr<const std::vector<T>>& a, const std::shared_ptr<const std::vector<T>>& b) {
  if (a == b)
    return true;
  std::span<const T> left = view(a);
  std::span<const T> right = view(b);
  return std::ranges::equal(left, right);
}

FontFeatures::FontFeatures(std::vector<FontFeature> features) : m_list(share(std::move(features))) {}

std::span<const FontFeature> FontFeatures::features() const { return view(m_list); }

bool operator==(const FontFeatures& a, const FontFeatures& b) { return same_lists(a.m_list, b.m_list); }

FontFallbacks::FontFallbacks(std::vector<SharedString> families) : m_list(share(std::move(families))) {}

std::span<const SharedString> FontFallbacks::families() const { return view(m_list); }

bool operator==(const FontFallbacks& a, const FontFallbacks& b) { return same_lists(a.m_list, b.m_list); }

}  // namespace fendrel
