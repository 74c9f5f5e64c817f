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
// before the longer keys it begins). The Chinese tables hold every key, but
// Taiwan's has no "DatePicker.time" (it falls back through "zh" to English);
// the Italian table holds the calendar, picker, dialog, dock, list, select
// and settings texts, and the rest fall back to English.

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
// A key left out here, such as "Input.Copy", is not an error: "it" has no dash to shorten at, so
// `try_translate` goes straight on to "en" and gives "Copy". An entry equal to the English one,
// such as "Dialog.ok", still counts as found and ends the lookup.
constexpr TranslationEntry k_it[] = {
    {"Calendar.month.April", "Aprile"},
    {"Calendar.month.August", "Agosto"},
    {"Calendar.month.December", "Dicembre"},
    {"Calendar.month.February", "Febbraio"},
    {"Calendar.month.January", "Gennaio"},
    {"Calendar.month.July", "Luglio"},
    {"Calendar.month.June", "Giugno"},
    {"Calendar.month.March", "Marzo"},
    {"Calendar.month.May", "Maggio"},
    {"Calendar.month.November", "Novembre"},
    {"Calendar.month.October", "Ottobre"},
    {"Calendar.month.September", "Settembre"},
    {"Calendar.week.0", "Do"},
    {"Calendar.week.1", "Lu"},
    {"Calendar.week.2", "Ma"},
    {"Calendar.week.3", "Me"},
    {"Calendar.week.4", "Gi"},
    {"Calendar.week.5", "Ve"},
    {"Calendar.week.6", "Sa"},
    {"ColorPicker.Alpha", "Alfa"},
    {"ColorPicker.HSLA", "HSLA"},
    {"ColorPicker.Hue", "Tonalità"},
    {"ColorPicker.Lightness", "Luminanza"},
    {"ColorPicker.Palette", "Tavolozza"},
    {"ColorPicker.Saturation", "Saturazione"},
    {"ComboBox.empty", "Nessun risultato"},
    {"ComboBox.placeholder", "Seleziona"},
    {"ComboBox.search_placeholder", "Cerca..."},
    {"Command.empty", "Nessun risultato trovato."},
    {"Command.placeholder", "Digita un comando o cerca..."},
    {"DatePicker.placeholder", "Seleziona data"},
    {"Dialog.cancel", "Annulla"},
    {"Dialog.ok", "OK"},
    {"Dock.Close", "Chiudi"},
    {"Dock.Collapse", "Comprimi"},
    {"Dock.Expand", "Espandi"},
    {"Dock.Unnamed", "Senza nome"},
    {"Dock.Zoom In", "Ingrandisci"},
    {"Dock.Zoom Out", "Riduci"},
    {"List.search_placeholder", "Ricerca..."},
    {"Select.placeholder", "Seleziona"},
    {"Settings.Reset All", "Ripristina tutto"},
    {"Settings.search_placeholder", "Cerca..."},
};
// Reached only by the exact name "zh-CN". "zh-Hans-CN" is shortened to "zh-Hans" and "zh", which
// have no table, and ends at English. Markers such as %{current} are part of the text and come
// back from the lookup unreplaced.
constexpr TranslationEntry k_zh_cn[] = {
    {"Attachment.Remove", "移除"},
    {"Attachment.Retry", "重试"},
    {"Calendar.month.April", "四月"},
    {"Calendar.month.August", "八月"},
    {"Calendar.month.December", "十二月"},
    {"Calendar.month.February", "二月"},
    {"Calendar.month.January", "一月"},
    {"Calendar.month.July", "七月"},
    {"Calendar.month.June", "六月"},
    {"Calendar.month.March", "三月"},
    {"Calendar.month.May", "五月"},
    {"Calendar.month.November", "十一月"},
    {"Calendar.month.October", "十月"},
    {"Calendar.month.September", "九月"},
    {"Calendar.week.0", "日"},
    {"Calendar.week.1", "一"},
    {"Calendar.week.2", "二"},
    {"Calendar.week.3", "三"},
    {"Calendar.week.4", "四"},
    {"Calendar.week.5", "五"},
    {"Calendar.week.6", "六"},
    {"Carousel.go_to_slide", "转到第 %{current} 张"},
    {"Carousel.label", "轮播"},
    {"Carousel.next", "下一张"},
    {"Carousel.pagination", "轮播分页"},
    {"Carousel.previous", "上一张"},
    {"Carousel.slide", "第 %{current} 张，共 %{total} 张"},
    {"Chart.close", "收盘"},
    {"Chart.high", "最高"},
    {"Chart.low", "最低"},
    {"Chart.open", "开盘"},
    {"ColorPicker.Alpha", "Alpha 通道"},
    {"ColorPicker.HSLA", "HSLA"},
    {"ColorPicker.Hue", "色相"},
    {"ColorPicker.Lightness", "亮度"},
    {"ColorPicker.Palette", "调色板"},
    {"ColorPicker.Saturation", "饱和度"},
    {"ComboBox.empty", "无结果"},
    {"ComboBox.placeholder", "请选择"},
    {"ComboBox.search_placeholder", "搜索..."},
    {"Command.empty", "未找到结果。"},
    {"Command.placeholder", "输入命令或搜索..."},
    {"DatePicker.placeholder", "选择日期"},
    {"DatePicker.time", "时间"},
    {"Dialog.cancel", "取消"},
    {"Dialog.ok", "确定"},
    {"Dock.Close", "关闭"},
    {"Dock.Collapse", "折叠"},
    {"Dock.Expand", "展开"},
    {"Dock.Unnamed", "未命名"},
    {"Dock.Zoom In", "放大"},
    {"Dock.Zoom Out", "缩小"},
    {"Input.Copy", "复制"},
    {"Input.Cut", "剪切"},
    {"Input.Decrement", "减少"},
    {"Input.Go to Definition", "跳转到定义"},
    {"Input.Increment", "增加"},
    {"Input.Paste", "粘贴"},
    {"Input.Replace", "替换"},
    {"Input.Replace All", "全部替换"},
    {"Input.Select All", "全选"},
    {"Input.Show Code Actions", "显示代码操作"},
    {"List.search_placeholder", "搜索..."},
    {"Pagination.next", "下一页"},
    {"Pagination.previous", "上一页"},
    {"Questionnaire.error.optional", "请选择一个答案或跳过此问题。"},
    {"Questionnaire.error.required", "请选择一个答案以继续。"},
    {"Questionnaire.next", "下一题"},
    {"Questionnaire.previous", "上一题"},
    {"Questionnaire.progress", "第 %{current} 题，共 %{total} 题"},
    {"Questionnaire.skip", "跳过"},
    {"Questionnaire.submit", "提交"},
    {"Select.placeholder", "请选择"},
    {"Settings.Reset All", "全部重置"},
    {"Settings.search_placeholder", "搜索..."},
};
// A table of its own, not a set of differences from another Chinese one: shortening "zh-HK" gives
// "zh", so a key removed here would show in English, not in the zh-TW or zh-CN wording.
constexpr TranslationEntry k_zh_hk[] = {
    {"Attachment.Remove", "移除"},
    {"Attachment.Retry", "重試"},
    {"Calendar.month.April", "四月"},
    {"Calendar.month.August", "八月"},
    {"Calendar.month.December", "十二月"},
    {"Calendar.month.February", "二月"},
    {"Calendar.month.January", "一月"},
    {"Calendar.month.July", "七月"},
    {"Calendar.month.June", "六月"},
    {"Calendar.month.March", "三月"},
    {"Calendar.month.May", "五月"},
    {"Calendar.month.November", "十一月"},
    {"Calendar.month.October", "十月"},
    {"Calendar.month.September", "九月"},
    {"Calendar.week.0", "日"},
    {"Calendar.week.1", "一"},
    {"Calendar.week.2", "二"},
    {"Calendar.week.3", "三"},
    {"Calendar.week.4", "四"},
    {"Calendar.week.5", "五"},
    {"Calendar.week.6", "六"},
    {"Carousel.go_to_slide", "轉到第 %{current} 張"},
    {"Carousel.label", "輪播"},
    {"Carousel.next", "下一張"},
    {"Carousel.pagination", "輪播分頁"},
    {"Carousel.previous", "上一張"},
    {"Carousel.slide", "第 %{current} 張，共 %{total} 張"},
    {"Chart.close", "收盤"},
    {"Chart.high", "最高"},
    {"Chart.low", "最低"},
    {"Chart.open", "開盤"},
    {"ColorPicker.Alpha", "Alpha 通道"},
    {"ColorPicker.HSLA", "HSLA"},
    {"ColorPicker.Hue", "色相"},
    {"ColorPicker.Lightness", "亮度"},
    {"ColorPicker.Palette", "調色板"},
    {"ColorPicker.Saturation", "飽和度"},
    {"ComboBox.empty", "無結果"},
    {"ComboBox.placeholder", "請選擇"},
    {"ComboBox.search_placeholder", "搜索..."},
    {"Command.empty", "未找到結果。"},
    {"Command.placeholder", "輸入命令或搜索..."},
    {"DatePicker.placeholder", "選擇日期"},
    {"DatePicker.time", "時間"},
    {"Dialog.cancel", "取消"},
    {"Dialog.ok", "確定"},
    {"Dock.Close", "關閉"},
    {"Dock.Collapse", "摺疊"},
    {"Dock.Expand", "展開"},
    {"Dock.Unnamed", "未命名"},
    {"Dock.Zoom In", "放大"},
    {"Dock.Zoom Out", "縮小"},
    {"Input.Copy", "複製"},
    {"Input.Cut", "剪切"},
    {"Input.Decrement", "減少"},
    {"Input.Go to Definition", "跳轉到定義"},
    {"Input.Increment", "增加"},
    {"Input.Paste", "貼上"},
    {"Input.Replace", "替換"},
    {"Input.Replace All", "全部替換"},
    {"Input.Select All", "全選"},
    {"Input.Show Code Actions", "顯示代碼操作"},
    {"List.search_placeholder", "搜索..."},
    {"Pagination.next", "下一頁"},
    {"Pagination.previous", "上一頁"},
    {"Questionnaire.error.optional", "請選擇一個答案或跳過此問題。"},
    {"Questionnaire.error.required", "請選擇一個答案以繼續。"},
    {"Questionnaire.next", "下一題"},
    {"Questionnaire.previous", "上一題"},
    {"Questionnaire.progress", "第 %{current} 題，共 %{total} 題"},
    {"Questionnaire.skip", "跳過"},
    {"Questionnaire.submit", "提交"},
    {"Select.placeholder", "請選擇"},
    {"Settings.Reset All", "全部重置"},
    {"Settings.search_placeholder", "搜索..."},
};
// An entry for "DatePicker.time" would belong between "DatePicker.placeholder" and "Dialog.cancel"
// to keep the order, and the count asserted below would become 75. Until then the key shows as
// "Time".
constexpr TranslationEntry k_zh_tw[] = {
    {"Attachment.Remove", "移除"},
    {"Attachment.Retry", "重試"},
    {"Calendar.month.April", "四月"},
    {"Calendar.month.August", "八月"},
    {"Calendar.month.December", "十二月"},
    {"Calendar.month.February", "二月"},
    {"Calendar.month.January", "一月"},
    {"Calendar.month.July", "七月"},
    {"Calendar.month.June", "六月"},
    {"Calendar.month.March", "三月"},
    {"Calendar.month.May", "五月"},
    {"Calendar.month.November", "十一月"},
    {"Calendar.month.October", "十月"},
    {"Calendar.month.September", "九月"},
    {"Calendar.week.0", "日"},
    {"Calendar.week.1", "一"},
    {"Calendar.week.2", "二"},
    {"Calendar.week.3", "三"},
    {"Calendar.week.4", "四"},
    {"Calendar.week.5", "五"},
    {"Calendar.week.6", "六"},
    {"Carousel.go_to_slide", "前往第 %{current} 張"},
    {"Carousel.label", "輪播"},
    {"Carousel.next", "下一張"},
    {"Carousel.pagination", "輪播分頁"},
    {"Carousel.previous", "上一張"},
    {"Carousel.slide", "第 %{current} 張，共 %{total} 張"},
    {"Chart.close", "收盤"},
    {"Chart.high", "最高"},
    {"Chart.low", "最低"},
    {"Chart.open", "開盤"},
    {"ColorPicker.Alpha", "Alpha 通道"},
    {"ColorPicker.HSLA", "HSLA"},
    {"ColorPicker.Hue", "色相"},
    {"ColorPicker.Lightness", "亮度"},
    {"ColorPicker.Palette", "調色盤"},
    {"ColorPicker.Saturation", "飽和度"},
    {"ComboBox.empty", "無結果"},
    {"ComboBox.placeholder", "請選擇"},
    {"ComboBox.search_placeholder", "搜尋..."},
    {"Command.empty", "找不到結果。"},
    {"Command.placeholder", "輸入指令或搜尋..."},
    {"DatePicker.placeholder", "選擇日期"},
    {"Dialog.cancel", "取消"},
    {"Dialog.ok", "確定"},
    {"Dock.Close", "關閉"},
    {"Dock.Collapse", "收合"},
    {"Dock.Expand", "展開"},
    {"Dock.Unnamed", "未命名"},
    {"Dock.Zoom In", "放大"},
    {"Dock.Zoom Out", "縮小"},
    {"Input.Copy", "複製"},
    {"Input.Cut", "剪下"},
    {"Input.Decrement", "減少"},
    {"Input.Go to Definition", "前往定義"},
    {"Input.Increment", "增加"},
    {"Input.Paste", "貼上"},
    {"Input.Replace", "取代"},
    {"Input.Replace All", "全部取代"},
    {"Input.Select All", "全選"},
    {"Input.Show Code Actions", "顯示程式碼動作"},
    {"List.search_placeholder", "搜尋..."},
    {"Pagination.next", "下一頁"},
    {"Pagination.previous", "上一頁"},
    {"Questionnaire.error.optional", "請選擇一個答案或略過此問題。"},
    {"Questionnaire.error.required", "請選擇一個答案以繼續。"},
    {"Questionnaire.next", "下一題"},
    {"Questionnaire.previous", "上一題"},
    {"Questionnaire.progress", "第 %{current} 題，共 %{total} 題"},
    {"Questionnaire.skip", "略過"},
    {"Questionnaire.submit", "送出"},
    {"Select.placeholder", "請選擇"},
    {"Settings.Reset All", "全部重設"},
    {"Settings.search_placeholder", "搜尋..."},
};

// Adding or removing an entry stops the build until the number here is changed too, a reminder to
// visit the other tables. Only the number is compared, not the spelling of the keys.
static_assert(std::size(k_en) == 75, "the English table holds every key");
static_assert(std::size(k_it) == 43, "the Italian table holds its 43 keys");
static_assert(std::size(k_zh_cn) == 75, "the zh-CN table holds every key");
static_assert(std::size(k_zh_hk) == 75, "the zh-HK table holds every key");
static_assert(std::size(k_zh_tw) == 74, "the zh-TW table holds every key but one");
// The order is that of bytes, not of meaning: "Calendar.month.April" comes before
// "Calendar.month.January", and "Input.Replace" before "Input.Replace All". A new entry must go to
// its sorted place, not to the end of its group.
static_assert(keys_strictly_ascending(k_en), "the English table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_it), "the Italian table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_zh_cn), "the zh-CN table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_zh_hk), "the zh-HK table is sorted with no key repeated");
static_assert(keys_strictly_ascending(k_zh_tw), "the zh-TW table is sorted with no key repeated");

// The position ties a name to its table: "zh-HK" at index 3 goes with `k_zh_hk` at index 3 below.
// Reordering one array alone would still compile and would hand out texts in another language.
constexpr std::string_view k_locale_names[] = {"en", "it", "zh-CN", "zh-HK", "zh-TW"};
// The spans only refer to the arrays above, which live as long as the program, so passing a table
// around copies no entries.
constexpr std::span<const TranslationEntry> k_locale_tables[] = {k_en, k_it, k_zh_cn, k_zh_hk, k_zh_tw};
// `locale_table_of` bounds its index by the names alone; a sixth name without a table would make
// it read past the end of the tables.
static_assert(std::size(k_locale_names) == std::size(k_locale_tables));

// A plain scan over the few names, comparing whole strings with no change of case or separator:
// "zh-cn" and "zh_CN" match nothing. Shortening a locale is left to `try_translate`.
std::span<const TranslationEntry> locale_table_of(std::string_view locale) {
  for (std::size_t i = 0; i < std::size(k_locale_names); ++i) {
    if (k_locale_names[i] == locale)
      return k_locale_tables[i];
  }
  // An unknown locale is an ordinary case, since fallback steps such as "zh" end up here. The
  // empty span holds no entry, so the lookup of the key simply goes on to the next step.
  return {};
}

// ---------------------------------------------------------------------------
// The extension slot: filled at most once, then only read.

struct LocaleExtension {
  // Put before each key with a "." between them, so it is stored without a dot of its own.
  std::string name_space;
  // Never empty once stored, because `fill_extension_slot` turns an empty function away;
  // `backend_translate` therefore calls it without a test.
  TranslationSource source;
};

// Held only while filling. Lookups do not take it; they rely on the atomic pointer below.
std::mutex g_locale_extension_fill;
// Written once and not reset or replaced afterwards, which is what lets readers keep using a
// pointer into it without a lock.
std::optional<LocaleExtension> g_locale_extension_storage;
// Published after the storage is written, so a reader that sees it sees the
// whole extension.
std::atomic<const LocaleExtension*> g_locale_extension{nullptr};

// ---------------------------------------------------------------------------
// The current locale: a shared text replaced as a whole, and a version that
// moves on with every replacement so readers know when to read it again.

// Made on first use rather than by a static initialiser.
std::atomic<std::shared_ptr<const std::string>>& locale_shared_text() {
  // The language runs this initialiser once even when several threads arrive together, and a call
  // made while other globals are still being constructed finds the text ready. Replacing the
  // pointer does not free a string some thread still holds.
  static std::atomic<std::shared_ptr<const std::string>> text{std::make_shared<const std::string>("en")};
  return text;
}
// Starts at 1 while a thread's copy starts at 0, so the first read in every thread sees a
// difference and fetches the text.
std::atomic<std::uint64_t> g_current_locale_version{1};

// What one thread last saw. Its share in the text keeps that string alive after `set_locale` has
// put another in its place, until this thread refreshes.
struct LocaleThreadCopy {
  std::uint64_t version = 0;
  std::shared_ptr<const std::string> text;
};

// The reference points into the calling thread's own copy and holds until a later call on the same
// thread notices a new version and drops the old string. Callers use it at once or copy it, and
// must not store it.
const std::string& locale_thread_copy() {
  thread_local LocaleThreadCopy copy;
  // Acquire pairs with the increment in `set_locale`: a thread that sees the new number also sees
  // the text stored before it.
  const std::uint64_t version = g_current_locale_version.load(std::memory_order_acquire);
  // In the common case the numbers agree and the shared pointer is not touched at all. The test
  // for a missing text guards the dereference at the end whatever the version says.
  if (copy.version != version || !copy.text) {
    // A replacement between the two loads leaves the copy newer than its
    // version, which only costs one more read next time.
    copy.text = locale_shared_text().load(std::memory_order_acquire);
    // Records the number read before the text. Say 4 was read, then "it" is stored and the number
    // becomes 5: the copy holds "it" marked 4, and the next call refreshes it. Reading the number
    // again here could mark an old text as 5 and keep it.
    copy.version = version;
  }
  return *copy.text;
}

}  // namespace

// One step of the fallback, for one locale only. As `try_translate` calls this at each step, the
// extension is asked again for every shortened locale: its text for "zh" wins over the built-in
// "en", but the built-in "zh-CN" wins over its text for "zh".
std::optional<std::string_view> backend_translate(std::string_view locale, std::string_view key) {
  // Null until the slot is filled, and then only the built-in tables answer. Acquire pairs with
  // the release store in `fill_extension_slot`, so the namespace and function are complete when
  // the pointer is seen.
  if (const LocaleExtension* extension = g_locale_extension.load(std::memory_order_acquire)) {
    std::string spaced;
    // Room for the namespace, the dot and the key, so appending does not grow the string again:
    // "app" and "Input.Copy" need 3 + 1 + 10 = 14 bytes.
    spaced.reserve(extension->name_space.size() + 1 + key.size());
    // This string is gone when the function returns, so the source must not answer with a view
    // into the key it was given.
    spaced.append(extension->name_space).append(".").append(key);
    // Only an empty optional passes the question on to the tables; a present text of zero length
    // counts as an answer and is returned.
    if (std::optional<std::string_view> text = extension->source(locale, spaced))
      return text;
  }
  // The tables hold bare keys, so they are searched with `key` and not with the namespaced one.
  return find_in_table(locale_table_of(locale), key);
}

// Stops at the first step that has a text. For "zh-TW-x-a" the whole name finds nothing in the
// tables, the cut leaves "zh-TW-x", the marker is dropped, and "zh-TW" is asked next.
std::optional<std::string_view> try_translate(std::string_view locale, std::string_view key) {
  if (std::optional<std::string_view> text = backend_translate(locale, key))
    return text;
  // Every pass removes at least the last "-" and what follows it, so even a
  // very long locale ends after as many passes as it has dashes.
  std::string_view shortened = locale;
  // The dash is searched for again after each pass, because the text has become shorter. A locale
  // without one, such as "it", skips the loop.
  for (std::size_t dash = shortened.rfind('-'); dash != std::string_view::npos; dash = shortened.rfind('-')) {
    // A dash in first place leaves an empty locale, which has no table; the loop then ends and
    // English is asked.
    shortened = shortened.substr(0, dash);
    // A loop rather than a single test, since markers can follow one another: "a-x-x-b" is cut to
    // "a-x-x" and comes down to "a" before the next lookup.
    while (shortened.ends_with("-x"))
      shortened.remove_suffix(2);
    if (std::optional<std::string_view> text = backend_translate(shortened, key))
      return text;
  }
  // English was the last step already ("en", "en-x-priv"): asking again
  // would give the same answer.
  if (shortened == "en")
    return std::nullopt;
  // Reached by any locale whose shortening did not end at "en", the empty one included. This is
  // the last step, so its empty answer is the final one.
  return backend_translate("en", key);
}

// The text found does not depend on how long the locale copy lives, because it points into a table
// or the extension's storage.
std::string_view translate(std::string_view key) {
  if (std::optional<std::string_view> text = try_translate(locale_thread_copy(), key))
    return *text;
  // A key with no text comes back as the caller's own characters, so a caller that built the key
  // in a temporary string must not keep the view beyond it.
  return key;
}

// Returns a string of its own, so a later `set_locale` does not change what the caller holds.
std::string current_locale() { return locale_thread_copy(); }

// Accepts any text without checking it against the built-in names. With "xx" set, `current_locale`
// returns "xx", and the built-in texts come from English.
void set_locale(std::string_view locale) {
  // The text must be stored before the version moves. The other way round, a thread could see the
  // new number, fetch the old text and keep it until the next replacement.
  locale_shared_text().store(std::make_shared<const std::string>(locale), std::memory_order_release);
  // Moves on even when the new locale equals the old one, which only makes each thread fetch once
  // more.
  g_current_locale_version.fetch_add(1, std::memory_order_acq_rel);
}

// Both arguments are taken by value, so a refused call simply drops them and leaves the slot as it
// was.
bool fill_extension_slot(std::string name_space, TranslationSource source) {
  // Calling an empty function would throw in the middle of a lookup. Refusing it before the lock
  // also leaves the slot free for a later, usable source.
  if (!source)
    return false;
  // Makes the test and the write one step; otherwise two threads could both find the slot empty
  // and the second would overwrite what readers already use.
  const std::lock_guard lock(g_locale_extension_fill);
  if (g_locale_extension_storage)
    return false;
  // The extension is completely built here, while the pointer is still null and no reader can
  // reach it.
  g_locale_extension_storage.emplace(LocaleExtension{std::move(name_space), std::move(source)});
  // From here on lookups ask the extension. One that had already loaded null finishes with the
  // built-in tables alone.
  g_locale_extension.store(&*g_locale_extension_storage, std::memory_order_release);
  return true;
}

// Refers to the constant array itself, so the order is that of `k_locale_names` and the span stays
// valid.
std::span<const std::string_view> built_in_locales() { return k_locale_names; }

// Follows no fallback: "zh" gives an empty table here, although `try_translate` finds English
// texts for it.
std::span<const TranslationEntry> built_in_table(std::string_view locale) { return locale_table_of(locale); }

}  // namespace fendrel_component::locale
