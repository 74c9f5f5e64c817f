// The built-in translation tables, their lookup with the locale fallbacks,
// the extension slot and the process-wide current locale.
#include "fendrel_component/locale.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace fendrel_component::locale {

namespace {

// ---------------------------------------------------------------------------
// Tables
//
// Sorted by key in byte order (uppercase before lowercase, a shorter key
// before the longer keys it begins). Besides English, a table holds only the
// texts that the program actually asks for; every other key falls back to
// English through the locale shortening.

constexpr TranslationEntry k_en[] = {
    {"Attachment.Remove", "Remove"},
    {"Attachment.Retry", "Retry"},
    {"Calendar.month.April", "April"},
    {"Calendar.month.August", "August"},
    {"Calendar.month.December", "December"},
    {"Calendar.month.February", "February"},
    {"Calendar.month.January", "January"},
    {"Calendar.month.July", "July"},
    {"Calendar.month.June", "June"},
    {"Calendar.month.March", "March"},
    {"Calendar.month.May", "May"},
    {"Calendar.month.November", "November"},
    {"Calendar.month.October", "October"},
    {"Calendar.month.September", "September"},
    {"Calendar.week.0", "Su"},
    {"Calendar.week.1", "Mo"},
    {"Calendar.week.2", "Tu"},
    {"Calendar.week.3", "We"},
    {"Calendar.week.4", "Th"},
    {"Calendar.week.5", "Fr"},
    {"Calendar.week.6", "Sa"},
    {"Carousel.go_to_slide", "Go to slide %{current}"},
    {"Carousel.label", "Carousel"},
    {"Carousel.next", "Next slide"},
    {"Carousel.pagination", "Carousel pagination"},
    {"Carousel.previous", "Previous slide"},
    {"Carousel.slide", "Slide %{current} of %{total}"},
    {"Chart.close", "Close"},
    {"Chart.high", "High"},
    {"Chart.low", "Low"},
    {"Chart.open", "Open"},
    {"ColorPicker.Alpha", "Alpha"},
    {"ColorPicker.HSLA", "HSLA"},
    {"ColorPicker.Hue", "Hue"},
    {"ColorPicker.Lightness", "Lightness"},
    {"ColorPicker.Palette", "Palette"},
    {"ColorPicker.Saturation", "Saturation"},
    {"ComboBox.empty", "No results"},
    {"ComboBox.placeholder", "Please select"},
    {"ComboBox.search_placeholder", "Search..."},
    {"Command.empty", "No results found."},
    {"Command.placeholder", "Type a command or search..."},
    {"DatePicker.placeholder", "Select date"},
    {"DatePicker.time", "Time"},
    {"Dialog.cancel", "Cancel"},
    {"Dialog.ok", "OK"},
    {"Dock.Close", "Close"},
    {"Dock.Collapse", "Collapse"},
    {"Dock.Expand", "Expand"},
    {"Dock.Unnamed", "Unnamed"},
    {"Dock.Zoom In", "Zoom In"},
    {"Dock.Zoom Out", "Zoom Out"},
    {"Input.Copy", "Copy"},
    {"Input.Cut", "Cut"},
    {"Input.Decrement", "Decrement"},
    {"Input.Go to Definition", "Go to Definition"},
    {"Input.Increment", "Increment"},
    {"Input.Paste", "Paste"},
    {"Input.Replace", "Replace"},
    {"Input.Replace All", "Replace All"},
    {"Input.Select All", "Select All"},
    {"Input.Show Code Actions", "Show Code Actions"},
    {"List.search_placeholder", "Search..."},
    {"Pagination.next", "Next"},
    {"Pagination.previous", "Previous"},
    {"Questionnaire.error.optional", "Choose an answer or skip this question."},
    {"Questionnaire.error.required", "Choose an answer to continue."},
    {"Questionnaire.next", "Next"},
    {"Questionnaire.previous", "Previous"},
    {"Questionnaire.progress", "Question %{current} of %{total}"},
    {"Questionnaire.skip", "Skip"},
    {"Questionnaire.submit", "Submit"},
    {"Select.placeholder", "Please select"},
    {"Settings.Reset All", "Reset All"},
    {"Settings.search_placeholder", "Search..."},
};
constexpr TranslationEntry k_it[] = {
    {"List.search_placeholder", "Ricerca..."},
};
constexpr TranslationEntry k_zh_cn[] = {
    {"Input.Copy", "复制"},
    {"Input.Cut", "剪切"},
    {"Input.Go to Definition", "跳转到定义"},
    {"Input.Paste", "粘贴"},
    {"Input.Replace", "替换"},
    {"Input.Replace All", "全部替换"},
    {"Input.Select All", "全选"},
    {"Input.Show Code Actions", "显示代码操作"},
    {"List.search_placeholder", "搜索..."},
};
constexpr TranslationEntry k_zh_hk[] = {
    {"Input.Copy", "複製"},
    {"Input.Cut", "剪切"},
    {"Input.Go to Definition", "跳轉到定義"},
    {"Input.Paste", "貼上"},
    {"Input.Replace", "替換"},
    {"Input.Replace All", "全部替換"},
    {"Input.Select All", "全選"},
    {"Input.Show Code Actions", "顯示代碼操作"},
    {"List.search_placeholder", "搜索..."},
};
constexpr TranslationEntry k_zh_tw[] = {
    {"Input.Copy", "複製"},
    {"Input.Cut", "剪下"},
    {"Input.Go to Definition", "前往定義"},
    {"Input.Paste", "貼上"},
    {"Input.Replace", "取代"},
    {"Input.Replace All", "全部取代"},
    {"Input.Select All", "全選"},
    {"Input.Show Code Actions", "顯示程式碼動作"},
    {"List.search_placeholder", "搜尋..."},
};

static_assert(std::size(k_en) == 75, "the English table holds every key");
static_assert(keys_strictly_ascending(k_en), "the English table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_it), "the Italian table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_zh_cn), "the zh-CN table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_zh_hk), "the zh-HK table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_zh_tw), "the zh-TW table is sorted with no key repeated");

constexpr std::string_view k_locale_names[] = {"en", "it", "zh-CN", "zh-HK", "zh-TW"};
constexpr std::span<const TranslationEntry> k_locale_tables[] = {k_en, k_it, k_zh_cn, k_zh_hk, k_zh_tw};
static_assert(std::size(k_locale_names) == std::size(k_locale_tables));

std::span<const TranslationEntry> locale_table_of(std::string_view locale) {
  for (std::size_t i = 0; i < std::size(k_locale_names); ++i) {
    if (k_locale_names[i] == locale)
      return k_locale_tables[i];
  }
  return {};
}

// ---------------------------------------------------------------------------
// The extension slot: filled at most once, then only read.

struct LocaleExtension {
  std::string name_space;
  TranslationSource source;
};

std::mutex g_locale_extension_fill;
std::optional<LocaleExtension> g_locale_extension_storage;
// Published after the storage is written, so a reader that sees it sees the
// whole extension.
std::atomic<const LocaleExtension*> g_locale_extension{nullptr};

// ---------------------------------------------------------------------------
// The current locale: a shared text replaced as a whole, and a version that
// moves on with every replacement so readers know when to read it again.

// Made on first use rather than by a static initialiser.
std::atomic<std::shared_ptr<const std::string>>& locale_shared_text() {
  static std::atomic<std::shared_ptr<const std::string>> text{std::make_shared<const std::string>("en")};
  return text;
}
std::atomic<std::uint64_t> g_current_locale_version{1};

struct LocaleThreadCopy {
  std::uint64_t version = 0;
  std::shared_ptr<const std::string> text;
};

const std::string& locale_thread_copy() {
  thread_local LocaleThreadCopy copy;
  const std::uint64_t version = g_current_locale_version.load(std::memory_order_acquire);
  if (copy.version != version || !copy.text) {
    // A replacement between the two loads leaves the copy newer than its
    // version, which only costs one more read next time.
    copy.text = locale_shared_text().load(std::memory_order_acquire);
    copy.version = version;
  }
  return *copy.text;
}

}  // namespace

std::optional<std::string_view> backend_translate(std::string_view locale, std::string_view key) {
  if (const LocaleExtension* extension = g_locale_extension.load(std::memory_order_acquire)) {
    std::string spaced;
    spaced.reserve(extension->name_space.size() + 1 + key.size());
    spaced.append(extension->name_space).append(".").append(key);
    if (std::optional<std::string_view> text = extension->source(locale, spaced))
      return text;
  }
  return find_in_table(locale_table_of(locale), key);
}

std::optional<std::string_view> try_translate(std::string_view locale, std::string_view key) {
  if (std::optional<std::string_view> text = backend_translate(locale, key))
    return text;
  // Every pass removes at least the last "-" and what follows it, so even a
  // very long locale ends after as many passes as it has dashes.
  std::string_view shortened = locale;
  for (std::size_t dash = shortened.rfind('-'); dash != std::string_view::npos; dash = shortened.rfind('-')) {
    shortened = shortened.substr(0, dash);
    while (shortened.ends_with("-x"))
      shortened.remove_suffix(2);
    if (std::optional<std::string_view> text = backend_translate(shortened, key))
      return text;
  }
  // English was the last step already ("en", "en-x-priv"): asking again
  // would give the same answer.
  if (shortened == "en")
    return std::nullopt;
  return backend_translate("en", key);
}

std::string_view translate(std::string_view key) {
  if (std::optional<std::string_view> text = try_translate(locale_thread_copy(), key))
    return *text;
  return key;
}

std::string current_locale() { return locale_thread_copy(); }

void set_locale(std::string_view locale) {
  locale_shared_text().store(std::make_shared<const std::string>(locale), std::memory_order_release);
  g_current_locale_version.fetch_add(1, std::memory_order_acq_rel);
}

bool fill_extension_slot(std::string name_space, TranslationSource source) {
  if (!source)
    return false;
  const std::lock_guard lock(g_locale_extension_fill);
  if (g_locale_extension_storage)
    return false;
  g_locale_extension_storage.emplace(LocaleExtension{std::move(name_space), std::move(source)});
  g_locale_extension.store(&*g_locale_extension_storage, std::memory_order_release);
  return true;
}

std::span<const std::string_view> built_in_locales() { return k_locale_names; }

std::span<const TranslationEntry> built_in_table(std::string_view locale) { return locale_table_of(locale); }

}  // namespace fendrel_component::locale
