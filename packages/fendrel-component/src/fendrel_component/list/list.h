// The searchable, sectioned, virtualised list: its state over a delegate
// (the selection, the query field and its search, the flat rows), its view,
// its item rows and the `List` element through which an owner places it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/list/cache.h"
#include "fendrel_component/list/delegate.h"
#include "fendrel_component/list/keys.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/styled/size.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::list::list {

using cache::MeasuredSizes;
using cache::RowEntry;
using cache::RowsCache;
using delegate::IndexPath;
using styled::ComponentSize;

// Display options, handed over by the `List` element at each of its
// renders. Plain value.
struct ListOptions {
  // Around the rows, inside the virtual list; an unset side is 0.
  std::optional<fendrel::DefiniteLength> padding_top;
  std::optional<fendrel::DefiniteLength> padding_right;
  std::optional<fendrel::DefiniteLength> padding_bottom;
  std::optional<fendrel::DefiniteLength> padding_left;
  // Chooses the query field's size and the padding beside it; the rows take no notice of it.
  ComponentSize size = ComponentSize::Medium;
  // When set the list grows with its rows up to it.
  std::optional<fendrel::Length> max_height;
  // When unset the field keeps the placeholder it has, at first the translated one.
  std::optional<fendrel::SharedString> search_placeholder;
  bool scrollbar_visible = true;
};

// What a list tells its owner, after the update that caused it. Plain value.
struct ListEvent {
  // Select comes from the Up and Down keys alone; a click on a row reports Confirm without a
  // Select before it.
  enum class Kind : std::uint8_t { Select, Confirm, Cancel };
  Kind kind = Kind::Cancel;
  // The selected or confirmed item; none for Cancel.
  std::optional<IndexPath> ix;

  friend bool operator==(const ListEvent&, const ListEvent&) = default;
};

// The query as searched: the field's text without white space at either
// end (Unicode white space; a text that is not UTF-8 is trimmed of ASCII
// white space only).
std::string trimmed_query(std::string_view text);

// The view shown while a list counts no item when the delegate has none of
// its own: a centred inbox icon in the muted colour at 60% of its alpha.
fendrel::AnyElement default_empty_view(const fendrel::App& app);

// The shell of one item row, without its listeners or id: full width, the
// list-item role, its place (row + 1) in a set of `items_count`, selected
// or not.
fendrel::Div list_item_row(const IndexPath& ix, bool selected, std::size_t items_count);
// "list-item-" and the index path's text form.
fendrel::ElementId list_item_id(const IndexPath& ix);

// How long the query field shows its loading mark after a search ended.
inline constexpr std::chrono::milliseconds k_search_settle{100};

// An entity; main-thread-only. Owns its delegate.
template <class D>
class ListState {
 public:
  using Self = ListState<D>;
  using Cx = fendrel::Context<Self>;
  using Field = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;

  // A list over `delegate` with an empty query field whose placeholder is
  // "List.search_placeholder" in the current locale.
  static Self make(D delegate, fendrel::Window& window, Cx& cx) {
    // The field is created first because the subscription needs its entity; both then move into
    // the state.
    fendrel::Entity<Field> query = cx.app().template new_entity<Field>([&](fendrel::Context<Field>& fcx) {
      Field field = Field::make(window, fcx);
      field.set_placeholder(fendrel::SharedString(std::string(locale::translate("List.search_placeholder"))));
      return field;
    });
    // The callback gets the list as `self` on each call, so it can be registered here, before the
    // state it will act on has been constructed.
    fendrel::Subscription subscription = cx.template subscribe_in<fendrel_base::input::InputEvent>(
        query, window,
        [](Self& self, fendrel::Entity<Field>, const fendrel_base::input::InputEvent& event, fendrel::Window& w,
           Cx& c) { self.on_query_input_event(event, w, c); });
    return Self(std::move(delegate), std::move(query), std::move(subscription),
                fendrel::FocusHandle(cx.app().focus_handles()));
  }

  // Declaring the moves removes the implicit copies, so the delegate, the subscription and the
  // running search keep a single owner.
  ListState(ListState&&) noexcept = default;
  ListState& operator=(ListState&&) noexcept = default;

  // Changing the delegate through this asks for no redraw; the rows pick up new counts at the next
  // render.
  D& delegate_mut() { return m_delegate; }
  const D& delegate() const { return m_delegate; }
  const ListOptions& options() const { return m_options; }
  // Asks for no redraw, because `List::render` calls it at each of its renders.
  void set_options(ListOptions options) { m_options = std::move(options); }
  const fendrel::Entity<Field>& query_input() const { return m_query_input; }
  const std::optional<IndexPath>& selected_index() const { return m_selected_index; }
  const std::optional<IndexPath>& right_clicked_index() const { return m_right_clicked_index; }
  const IndexPath& item_to_measure_index() const { return m_item_to_measure_index; }
  const std::optional<IndexPath>& deferred_scroll_to_index() const { return m_deferred_scroll_to_index; }
  const std::optional<std::string>& last_query() const { return m_last_query; }
  const fendrel_base::virtual_list::VirtualListScrollHandle& scroll_handle() const { return m_scroll_handle; }
  const RowsCache& rows_cache() const { return m_rows_cache; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  bool searchable() const { return m_searchable; }
  bool selectable() const { return m_selectable; }
  bool reset_on_cancel() const { return m_reset_on_cancel; }
  // These three setters do not notify, so a caller that wants the change shown at once has to
  // notify itself.
  void set_searchable(bool on) { m_searchable = on; }
  void set_selectable(bool on) { m_selectable = on; }
  void set_reset_on_cancel(bool on) { m_reset_on_cancel = on; }

  // The owner's selection: no scroll request, no event, whatever
  // `selectable` says.
  void set_selected_index(std::optional<IndexPath> ix, fendrel::Window& window, Cx& cx) {
    // The index is not checked against the rows: one that names no item is kept, and no row is
    // then drawn as selected.
    m_selected_index = ix;
    m_delegate.set_selected_index(ix, window, cx);
    cx.notify();
  }
  void set_item_to_measure_index(IndexPath ix, fendrel::Window&, Cx& cx) {
    // The index may name no item; the next render then measures a fallback row instead.
    m_item_to_measure_index = ix;
    cx.notify();
  }

  // Down and Up: the next or previous item row, wrapping. With nothing
  // selected Down takes the first item row that exists (the first section
  // may be empty) and Up the last.
  void on_action_select_next(const fendrel_base::actions::SelectDown&, fendrel::Window& window, Cx& cx) {
    step(true, window, cx);
  }
  void on_action_select_prev(const fendrel_base::actions::SelectUp&, fendrel::Window& window, Cx& cx) {
    step(false, window, cx);
  }
  // The secondary chord confirms the same way.
  void on_action_confirm(const fendrel_base::actions::Confirm&, fendrel::Window& window, Cx& cx) {
    confirm_selection(window, cx);
  }
  // Lets Cancel go on to the enclosing elements.
  void on_action_cancel(const fendrel_base::actions::Cancel&, fendrel::Window& window, Cx& cx) {
    cx.app().set_propagate_event(true);
    // With either flag off the selection stays as it is, but the Cancel event still goes out.
    if (m_reset_on_cancel && m_selectable) {
      m_selected_index.reset();
      m_delegate.set_selected_index(std::nullopt, window, cx);
      cx.notify();
    }
    cx.emit(ListEvent{ListEvent::Kind::Cancel, std::nullopt});
    cx.notify();
  }

  // The query field's text changes start a search of its trimmed text.
  void on_query_input_event(const fendrel_base::input::InputEvent& event, fendrel::Window& window, Cx& cx) {
    if (event.kind != fendrel_base::input::InputEvent::Kind::Changed)
      return;
    std::string query = trimmed_query(m_query_input.read(cx).text().to_string());
    // The last query is unset until a search has ended, so an early change is searched even if it
    // trims to nothing. Once "ab" has been searched, typing a space after it gives "ab" again and
    // starts nothing.
    if (m_last_query && *m_last_query == query)
      return;
    set_searching(true, cx);
    // The delegate gets a view of this local string, which is moved into the job below, so it must
    // copy whatever its task still needs after the call.
    fendrel::Task<void> search = m_delegate.perform_search(query, window, cx);
    if (m_selectable) {
      // The cache still holds the rows of the last render, so this asks whether anything was
      // listed before the search, not what the search found.
      if (m_rows_cache.len() > 0) {
        set_selected_index(IndexPath{}, window, cx);
        // The scroll waits for the next render, as set_selected_index requests none.
        m_deferred_scroll_to_index = IndexPath{};
        cx.notify();
      } else {
        set_selected_index(std::nullopt, window, cx);
      }
    }
    start_search(std::move(search), std::move(query), window, cx);
  }

  // The measured row and the flat rows, refreshed; run first by render.
  void prepare_items_if_needed(fendrel::Window& window, Cx& cx) {
    const fendrel::App& app = cx.app();
    const std::size_t sections = m_delegate.sections_count(app);
    std::optional<IndexPath> measure;
    const IndexPath& wanted = m_item_to_measure_index;
    // The section is tested first so that the delegate is not asked to count a section it does not
    // have. If section 1 holds 3 rows and row 4 is wanted, 4 < 3 fails and the first row of
    // section 0 is tried.
    if (wanted.section < sections && wanted.row < m_delegate.items_count(wanted.section, app))
      measure = wanted;
    else if (sections > 0 && m_delegate.items_count(0, app) > 0)
      measure = IndexPath{};
    // Only the item size is measured. Header and footer sizes keep their defaults, and
    // render_items draws those rows as empty boxes.
    MeasuredSizes sizes;
    if (measure) {
      // A throwaway row, built by the same method as the visible ones so that its size matches
      // theirs. It is laid out again at each render, since an item's size can change while its
      // index stays the same.
      fendrel::AnyElement row = fendrel::into_any_element(render_list_item(*measure, window, cx));
      const fendrel::Size<fendrel::Pixels> measured = row.layout_as_root(
          {fendrel::AvailableSpace::min_content(), fendrel::AvailableSpace::min_content()}, window, cx.app());
      sizes.item = sane_size(measured);
    }
    m_rows_cache.prepare_if_needed(sections, sizes, [&](std::size_t section) {
      return m_delegate.items_count(section, cx.app());
    });
  }

  // One item row (see item.cpp for its shell).
  fendrel::Stateful<fendrel::Div> render_list_item(const IndexPath& ix, fendrel::Window& window, Cx& cx) {
    // Section and row alone decide, so a selection that differs only in its third part still marks
    // this row, whereas the cache's position_of would not find it.
    const bool selected = m_selected_index && m_selected_index->section == ix.section && m_selected_index->row == ix.row;
    fendrel::Div row = list_item_row(ix, selected, m_rows_cache.items_count());
    // When the delegate gives no item the shell stays empty but keeps its id and, in a selectable
    // list, its listeners.
    if (auto item = m_delegate.render_item(ix, window, cx))
      row.push_child(fendrel::into_any_element(std::move(*item).selected(selected)));
    if (!m_selectable)
      return std::move(row).id(list_item_id(ix));
    // The listeners hold a weak handle, so a row does not keep its list alive; if the list is gone
    // by the time of the click, nothing happens.
    fendrel::WeakEntity<Self> weak = cx.weak_entity();
    row = std::move(row)
              .on_click([weak, ix](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& app) {
                if (std::optional<fendrel::Entity<Self>> list = weak.upgrade())
                  app.update_entity(*list, [&](Self& self, Cx& c) {
                    self.m_right_clicked_index.reset();
                    // Written directly and not through set_selected_index, because
                    // confirm_selection passes the selection on to the delegate itself, which is
                    // thus told once.
                    self.m_selected_index = ix;
                    self.confirm_selection(w, c);
                  });
              })
              .on_mouse_down(fendrel::MouseButton::Right,
                             [weak, ix](const fendrel::MouseDownEvent&, fendrel::Window&, fendrel::App& app) {
                               if (std::optional<fendrel::Entity<Self>> list = weak.upgrade())
                                 app.update_entity(*list, [&](Self& self, Cx& c) {
                                   // Only remembers the row; the selection stays and the delegate
                                   // is not told. While it is set, render adds the listener that
                                   // clears it.
                                   self.m_right_clicked_index = ix;
                                   c.notify();
                                 });
                             });
    // The id comes last because it turns the Div into a Stateful, which is the type returned.
    return std::move(row).id(list_item_id(ix));
  }

  // The rows `range` of the copy `rows` of the cache, for the virtual list.
  std::vector<fendrel::AnyElement> render_items(const RowsCache& rows, fendrel_base::virtual_list::ItemRange range,
                                                fendrel::Window& window, Cx& cx) {
    std::vector<fendrel::AnyElement> out;
    out.reserve(range.size());
    const std::vector<RowEntry>& entries = *rows.entries();
    for (std::size_t i = range.start; i < range.end; ++i) {
      // One wrapper for each index of the range, in order, even for a header, a footer or an index
      // past the last row. Leaving one out would shift the later elements against their sizes.
      fendrel::Div wrapper = fendrel::div();
      if (i < entries.size())
        if (const IndexPath* ix = entries[i].item())
          wrapper.push_child(fendrel::into_any_element(render_list_item(*ix, window, cx)));
      out.push_back(fendrel::into_any_element(std::move(wrapper)));
    }
    return out;
  }

  fendrel::AnyElement render(fendrel::Window& window, Cx& cx);

 private:
  // The search slot starts with a finished task, so nothing is pending before the first search.
  ListState(D delegate, fendrel::Entity<Field> query, fendrel::Subscription subscription, fendrel::FocusHandle focus)
      : m_delegate(std::move(delegate)),
        m_query_input(std::move(query)),
        m_query_input_subscription(std::move(subscription)),
        m_search_task(fendrel::Task<void>::ready()),
        m_focus_handle(std::move(focus)) {}

  // Turns a side that is NaN, infinite or negative into 0 and keeps the others: -3 gives 0, 24.5
  // stays 24.5. A NaN equals nothing, itself included, so it would also make the cache see changed
  // sizes at each render.
  static fendrel::Size<fendrel::Pixels> sane_size(fendrel::Size<fendrel::Pixels> size) {
    auto sane = [](fendrel::Pixels v) {
      const float f = v.value();
      return fendrel::px(std::isfinite(f) && f > 0.0f ? f : 0.0f);
    };
    return {sane(size.width), sane(size.height)};
  }

  // Shared by Up and Down. It walks the rows of the last render, so before the first render, or
  // with no items, the keys do nothing.
  void step(bool forward, fendrel::Window& window, Cx& cx) {
    if (m_rows_cache.len() == 0)
      return;
    std::optional<IndexPath> target;
    // The cache's `next` answers (0, 0, 0) when nothing is selected, which names no item if the
    // first section is empty. With sections of 0 and 3 items, first_item gives section 1, row 0.
    if (m_selected_index)
      target = forward ? m_rows_cache.next(m_selected_index) : m_rows_cache.prev(m_selected_index);
    else
      target = forward ? m_rows_cache.first_item() : m_rows_cache.last_item();
    // A list that is not selectable stops here, with no change and no event.
    if (!target || !m_selectable)
      return;
    m_selected_index = target;
    m_delegate.set_selected_index(target, window, cx);
    cx.notify();
    // Kept as an index path and turned into a row position only at the next render, because the
    // rows may be rebuilt by then.
    m_deferred_scroll_to_index = target;
    cx.notify();
    cx.emit(ListEvent{ListEvent::Kind::Select, target});
    cx.notify();
  }

  // Shared by the Confirm action and a click on a row. A selection left over from earlier rows is
  // not confirmed while the list has none.
  void confirm_selection(fendrel::Window& window, Cx& cx) {
    if (m_rows_cache.len() == 0 || !m_selected_index)
      return;
    // A copy, so that the delegate and the event get the same item even if the member changes
    // during the calls.
    const IndexPath ix = *m_selected_index;
    // `confirm` takes no index and acts on the item the delegate was last given, so this call has
    // to come first; after a click the delegate has not yet heard of the new selection.
    m_delegate.set_selected_index(ix, window, cx);
    cx.notify();
    m_delegate.confirm(window, cx);
    cx.emit(ListEvent{ListEvent::Kind::Confirm, ix});
    cx.notify();
  }

  // The field keeps the loading mark, not the list: a new search sets it and search_job clears it.
  void set_searching(bool on, Cx& cx) {
    m_query_input.update(cx, [&](Field& field, fendrel::Context<Field>& fcx) { field.set_loading(on, fcx); });
  }

  // A static coroutine: what it needs arrives as parameters, which live in its frame, and it
  // reaches the list only through the weak handle. It therefore holds no `this` across its two
  // waits, during which the list may go away.
  static fendrel::Task<void> search_job(fendrel::WeakEntity<Self> weak, fendrel::Task<void> search, std::string query,
                                        fendrel::AsyncWindowContext& async) {
    // The delegate's counts reflect the query only once its task has ended, so the rows are not
    // refreshed before that.
    co_await std::move(search);
    static_cast<void>(async.app().update_in(weak, [&](Self& self, fendrel::Window&, Cx& cx) {
      // Row 0 is the header of the first section with items, so this shows the very top of the
      // list.
      self.m_scroll_handle.scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
      // Recorded after the search and not at its start, so a query counts as done only when its
      // results are in.
      self.m_last_query = query;
      cx.notify();
    }));
    // Keeps the mark from flashing by: a search that takes 20 ms shows it for about 120 ms.
    fendrel::Task<void> settle = async.app().background_executor().timer(k_search_settle);
    co_await std::move(settle);
    static_cast<void>(async.app().update_in(
        weak, [&](Self& self, fendrel::Window&, Cx& cx) { self.set_searching(false, cx); }));
  }

  void start_search(fendrel::Task<void> search, std::string query, fendrel::Window& window, Cx& cx) {
    // The lambda is not itself a coroutine. It moves its captures into the parameters of
    // search_job, so nothing refers to the lambda once it has returned; `mutable` is what permits
    // those moves. The new task takes the place of the previous search's task.
    m_search_task = cx.spawn_in(window, [search = std::move(search), query = std::move(query)](
                                            fendrel::WeakEntity<Self> weak, fendrel::AsyncWindowContext& async) mutable {
      return search_job(std::move(weak), std::move(search), std::move(query), async);
    });
  }

  D m_delegate;
  ListOptions m_options;
  fendrel::Entity<Field> m_query_input;
  fendrel::Subscription m_query_input_subscription;
  // Compared with each new query to skip a repeated search.
  std::optional<std::string> m_last_query;
  fendrel::Task<void> m_search_task;
  std::optional<IndexPath> m_selected_index;
  // Set by a right click on a row; cleared by a left click on a row or a press outside the list.
  std::optional<IndexPath> m_right_clicked_index;
  // Starts as the first row of the first section.
  IndexPath m_item_to_measure_index;
  // Holds one request at most; a later one replaces it.
  std::optional<IndexPath> m_deferred_scroll_to_index;
  // Given to both the virtual list and the scrollbar, and used by render and search_job to move
  // the rows.
  fendrel_base::virtual_list::VirtualListScrollHandle m_scroll_handle;
  // Describes the last render; key handlers and searches read it between renders.
  RowsCache m_rows_cache;
  fendrel::FocusHandle m_focus_handle;
  // Decides only whether the query row is drawn; the field exists either way.
  bool m_searchable = false;
  bool m_selectable = true;
  bool m_reset_on_cancel = true;
};

// The cache is refreshed first because the pending scroll, the measured row and the choice between
// rows and empty view all read it. The scroll request is taken out before its row is looked up, so
// one that names no row is dropped and does not wait for a later render.
template <class D>
fendrel::AnyElement ListState<D>::render(fendrel::Window& window, Cx& cx) {
  using namespace fendrel;
  namespace actions = fendrel_base::actions;
  // 1.
  prepare_items_if_needed(window, cx);
  // 2.
  if (std::optional<IndexPath> scroll = std::exchange(m_deferred_scroll_to_index, std::nullopt);
      scroll && m_rows_cache.len() > 0)
    if (std::optional<std::size_t> at = m_rows_cache.position_of(*scroll))
      m_scroll_handle.scroll_to_item(*at, ItemScrollAlignment::Top);
  // 3.
  if (m_searchable && m_options.search_placeholder)
    m_query_input.update(cx, [&](Field& field, Context<Field>& fcx) {
      // Repeated at each render, so a changed option reaches the field without a call of its own.
      field.set_placeholder(*m_options.search_placeholder);
      fcx.notify();
    });
  // 5.
  std::size_t measured_row = 0;
  // The virtual list wants a position among all rows, headers included: the first item of the
  // first filled section is at 1, behind its header. If the wanted item is not there the first
  // item stands in, and without items the value stays 0.
  if (std::optional<std::size_t> at = m_rows_cache.position_of(m_item_to_measure_index))
    measured_row = *at;
  else if (std::optional<IndexPath> first = m_rows_cache.first_item())
    measured_row = m_rows_cache.position_of(*first).value_or(0);
  const theme::Theme& theme = theme::Theme::global(cx);

  // The context name must match the one used by the bindings in `init`, or the keys do not turn
  // into these actions.
  Div shell =
      div()
          .key_context(KeyContext::parse("List"))
          .track_focus(m_focus_handle)
          .role(A11yRole::List)
          .on_action<actions::Cancel>(std::function<void(const actions::Cancel&, Window&, App&)>(
              cx.template listener<actions::Cancel>([](Self& s, const actions::Cancel& a, Window& w, Cx& c) {
                s.on_action_cancel(a, w, c);
              })))
          .on_action<actions::Confirm>(std::function<void(const actions::Confirm&, Window&, App&)>(
              cx.template listener<actions::Confirm>([](Self& s, const actions::Confirm& a, Window& w, Cx& c) {
                s.on_action_confirm(a, w, c);
              })))
          .on_action<actions::SelectDown>(std::function<void(const actions::SelectDown&, Window&, App&)>(
              cx.template listener<actions::SelectDown>([](Self& s, const actions::SelectDown& a, Window& w, Cx& c) {
                s.on_action_select_next(a, w, c);
              })))
          .on_action<actions::SelectUp>(std::function<void(const actions::SelectUp&, Window&, App&)>(
              cx.template listener<actions::SelectUp>([](Self& s, const actions::SelectUp& a, Window& w, Cx& c) {
                s.on_action_select_prev(a, w, c);
              })));
  // The listener is added only while a row is marked, so other presses outside cause no update.
  // `auto(...)` moves the element into a temporary first, so the chained call does not work on the
  // very variable being assigned.
  if (m_right_clicked_index)
    shell = auto(std::move(shell)).on_mouse_down_out(
        [weak = cx.weak_entity()](const MouseDownEvent&, Window&, App& app) {
          if (std::optional<Entity<Self>> list = weak.upgrade())
            app.update_entity(*list, [](Self& self, Cx& c) {
              self.m_right_clicked_index.reset();
              c.notify();
            });
        });
  Stateful<Div> root = std::move(shell).id(ElementId::name(SharedString::from_static("list-state")));
  StyleRefinement& rs = root.style();
  rs.display = Display::Flex;
  rs.flex_direction = FlexDirection::Column;
  rs.size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  rs.position = Position::Relative;
  rs.overflow = {Overflow::Hidden, Overflow::Hidden};

  // 4.
  if (m_searchable) {
    // With a 16 px rem this is 6 px for Small and 8 px for the other sizes.
    const DefiniteLength side(rems(m_options.size == ComponentSize::Small ? 0.375f : 0.5f));
    Div row = div();
    row.style().padding.left = side;
    row.style().padding.right = side;
    row.style().border_widths.bottom = AbsoluteLength(px(1));
    row.style().border_color = theme.colors.border;
    // Unframed and, below, without padding of its own, because the row around it already draws the
    // line and the side padding.
    input::Input field = input::Input(input::TextInputState(m_query_input))
                             .with_size(m_options.size)
                             .framed(false)
                             .cleanable(true);
    field.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(0)));
    field = auto(std::move(field)).prefix(icon::Icon(icon::IconName::Search).text_color(theme.colors.muted_foreground));
    row.push_child(into_any_element(std::move(field)));
    root.push_child(into_any_element(std::move(row)));
  }

  Div body = div();
  StyleRefinement& bs = body.style();
  bs.display = Display::Flex;
  bs.flex_direction = FlexDirection::Column;
  bs.flex_grow = 1.0f;
  bs.position = Position::Relative;
  bs.size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  // Caps the body alone; the query row above it is not counted in.
  if (m_options.max_height)
    bs.max_size.height = *m_options.max_height;
  bs.overflow = {Overflow::Hidden, Overflow::Hidden};
  if (m_rows_cache.items_count() == 0) {
    // Decided when the template is instantiated: for a delegate without render_empty the first
    // branch is discarded, so it still compiles.
    if constexpr (requires { m_delegate.render_empty(window, cx); })
      body.push_child(into_any_element(m_delegate.render_empty(window, cx)));
    else
      body.push_child(default_empty_view(cx.app()));
  } else {
    const DefiniteLength zero(px(0));
    // The sizes and the copy of the cache captured below come from the same build. If the live
    // cache is rebuilt before the callback runs, row i still has the size given for it.
    fendrel_base::virtual_list::VirtualList rows = fendrel_base::virtual_list::virtual_list(
        cx.entity(), ElementId::name(SharedString::from_static("virtual-list")),
        fendrel_base::virtual_list::Axis::Vertical, m_rows_cache.entry_sizes(),
        [cache = m_rows_cache](Self& self, fendrel_base::virtual_list::ItemRange range, Window& w, Cx& c) {
          return self.render_items(cache, range, w, c);
        });
    fendrel_base::virtual_list::VirtualList tracked = std::move(rows).track_scroll(m_scroll_handle);
    tracked = auto(std::move(tracked)).with_measured_item(measured_row);
    // The cap itself sits on the body; sizing by content is what lets a short list stay below it.
    if (m_options.max_height)
      tracked = auto(std::move(tracked)).with_sizing(fendrel_base::virtual_list::VirtualListSizing::ByContent);
    StyleRefinement& vs = tracked.style();
    // Padding goes on the rows' element, since the body also holds the scrollbar, which would be
    // inset with it.
    vs.padding.top = m_options.padding_top.value_or(zero);
    vs.padding.right = m_options.padding_right.value_or(zero);
    vs.padding.bottom = m_options.padding_bottom.value_or(zero);
    vs.padding.left = m_options.padding_left.value_or(zero);
    body.push_child(into_any_element(std::move(tracked)));
  }
  // Added after the rows or the empty view, so it is drawn later than they are.
  if (m_options.scrollbar_visible)
    body.push_child(into_any_element(
        fendrel_base::scrollbar::Scrollbar(m_scroll_handle).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical)));
  root.push_child(into_any_element(std::move(body)));
  return into_any_element(std::move(root));
}

// The element through which an owner places a list and hands it options;
// padding and maximum height given through its style reach the rows, not
// its wrapper. Move-only; consumed by its render.
template <class D>
class List {
 public:
  explicit List(const fendrel::Entity<ListState<D>>& state) : m_state(state) {}

  // Padding and maximum height set here are taken out by render; the rest styles the wrapper.
  fendrel::StyleRefinement& style() { return m_style; }
  ListOptions& options() { return m_options; }
  // The setters work on an expiring List and hand it back, so they can be chained in the
  // expression that creates it.
  List&& with_size(ComponentSize size) && {
    m_options.size = size;
    return std::move(*this);
  }
  List&& search_placeholder(fendrel::SharedString text) && {
    m_options.search_placeholder = std::move(text);
    return std::move(*this);
  }
  List&& scrollbar_visible(bool on) && {
    m_options.scrollbar_visible = on;
    return std::move(*this);
  }

  // The four paddings and the maximum height are moved out of the style, not copied, so that the
  // wrapper does not apply them again: a top padding of 8 px reaches the rows as 8, not 16. They
  // overwrite what options() held, even where the style leaves them unset.
  fendrel::AnyElement render(fendrel::Window&, fendrel::App& app) && {
    using namespace fendrel;
    // 1. and 2.
    m_options.padding_top = std::exchange(m_style.padding.top, std::nullopt);
    m_options.padding_right = std::exchange(m_style.padding.right, std::nullopt);
    m_options.padding_bottom = std::exchange(m_style.padding.bottom, std::nullopt);
    m_options.padding_left = std::exchange(m_style.padding.left, std::nullopt);
    m_options.max_height = std::exchange(m_style.max_size.height, std::nullopt);
    // 3. No redraw: the list's own view is drawn after this in the frame.
    m_state.update(app, [&](ListState<D>& s, Context<ListState<D>>&) { s.set_options(std::move(m_options)); });
    // 4.
    Stateful<Div> wrapper = div().id(ElementId::name(SharedString::from_static("list")));
    wrapper.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    // Refined after the full size is set, so a width or height from the owner's style wins over
    // the 100% default.
    wrapper.style().refine(m_style);
    // The list's entity is the child, so its own render runs with the options stored above.
    wrapper.push_child(into_any_element(m_state));
    return into_any_element(std::move(wrapper));
  }

 private:
  fendrel::StyleRefinement m_style;
  ListOptions m_options;
  fendrel::Entity<ListState<D>> m_state;
};

}  // namespace fendrel_component::list::list
