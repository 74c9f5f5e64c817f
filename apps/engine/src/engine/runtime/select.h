// Waiting for the first of several things: channel receives and sends, sleeps,
// task joins, and arbitrary coroutines.
//
//   auto picked = co_await select(lines.recv(), envelopes.recv(), writer.join());
//   switch (picked.index()) { case 0: ... std::get<0>(picked) ... }
//
// When several branches are ready at once, select starts looking at a branch
// picked at random each time, so no source starves another; select_biased
// always looks in argument order.
//
// What a losing branch does. The runtime's own branches (Recv, Send, Join,
// JoinNext, Sleep) take nothing unless they win: a value that arrives while a
// select is deciding stays in its channel for the next receive. An
// asio::awaitable branch is different: it runs as a coroutine of the same task
// (on the task's strand) from the moment select starts waiting; when another
// branch wins it is cancelled, select waits until it has ended, and a value it
// produced meanwhile is lost. A std::optional branch that is empty never wins.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "engine/runtime/wait.h"

namespace engine::runtime {

namespace detail {

// What a raced coroutine shares with its branch. Thread-safe.
class ChildCore : public std::enable_shared_from_this<ChildCore> {
 public:
  ChildCore() = default;
  ChildCore(const ChildCore&) = delete;
  ChildCore& operator=(const ChildCore&) = delete;
  virtual ~ChildCore() = default;

  // Starts `body` on `executor`, reporting its end to this core.
  void start(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> body);
  void set_waker(std::weak_ptr<Waker> waker);
  // Asks the coroutine to stop at its next suspension point; once only.
  void cancel();
  bool done() const;
  // The exception that ended the coroutine, if one did.
  std::exception_ptr exception() const;
  // Called once by the coroutine's end handler.
  void finish(std::exception_ptr escaped);

 protected:
  mutable std::mutex m_mutex;

 private:
  boost::asio::any_io_executor m_executor;
  boost::asio::cancellation_signal m_signal;
  std::weak_ptr<Waker> m_waker;
  bool m_done = false;
  bool m_cancel_sent = false;
  std::exception_ptr m_exception;
};

template <class T>
class ChildState final : public ChildCore {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  void store(Stored value) {
    std::lock_guard lock(m_mutex);
    m_value.emplace(std::move(value));
  }
  Stored take() {
    std::lock_guard lock(m_mutex);
    Stored value = std::move(*m_value);
    m_value.reset();
    return value;
  }

 private:
  std::optional<Stored> m_value;
};

template <class T>
boost::asio::awaitable<void> run_child(boost::asio::awaitable<T> body, std::shared_ptr<ChildState<T>> state) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(body);
    state->store(std::monostate());
  } else {
    T value = co_await std::move(body);
    state->store(std::move(value));
  }
}

// An asio::awaitable raced inside a select (see the file comment).
template <class T>
class Child final : public Source {
 public:
  using Output = typename ChildState<T>::Stored;

  explicit Child(boost::asio::awaitable<T> body) : m_body(std::move(body)) {}
  Child(Child&& other) noexcept : m_body(std::move(other.m_body)), m_state(std::move(other.m_state)) {}
  ~Child() override { disarm(); }

  bool poll() override { return m_state && m_state->done(); }
  void arm(const WaitContext& context) override {
    if (!m_state) {
      m_state = std::make_shared<ChildState<T>>();
      m_state->set_waker(context.waker);
      m_state->start(context.executor, run_child<T>(std::move(m_body), m_state));
    }
  }
  void disarm() override {
    if (m_state)
      m_state->cancel();
  }
  bool settled() const override { return !m_state || m_state->done(); }

  Output take() {
    if (std::exception_ptr escaped = m_state->exception())
      std::rethrow_exception(escaped);
    return m_state->take();
  }

 private:
  boost::asio::awaitable<T> m_body;
  std::shared_ptr<ChildState<T>> m_state;
};

// A branch that may be switched off: empty, it never wins.
template <class B>
class Maybe final : public Source {
 public:
  explicit Maybe(std::optional<B> branch) : m_branch(std::move(branch)) {}
  Maybe(Maybe&&) noexcept = default;
  ~Maybe() override = default;

  bool poll() override { return m_branch && m_branch->poll(); }
  void arm(const WaitContext& context) override {
    if (m_branch)
      m_branch->arm(context);
  }
  void disarm() override {
    if (m_branch)
      m_branch->disarm();
  }
  bool settled() const override { return !m_branch || m_branch->settled(); }

  auto take() { return m_branch->take(); }

 private:
  std::optional<B> m_branch;
};

template <class X>
struct BranchOf {
  static_assert(std::is_base_of_v<Source, X>, "a select branch is a runtime branch, an awaitable or an optional");
  using type = X;
};
template <class T, class Executor>
struct BranchOf<boost::asio::awaitable<T, Executor>> {
  using type = Child<T>;
};
template <class X>
struct BranchOf<std::optional<X>> {
  using type = Maybe<typename BranchOf<X>::type>;
};

template <class X>
using branch_t = typename BranchOf<std::decay_t<X>>::type;

template <class B>
using output_t = decltype(std::declval<B&>().take());

template <class X>
branch_t<X> make_branch(X&& x) {
  using D = std::decay_t<X>;
  if constexpr (std::is_base_of_v<Source, D>) {
    return std::forward<X>(x);
  } else if constexpr (requires { typename D::value_type; } && std::is_same_v<D, std::optional<typename D::value_type>>) {
    using Inner = branch_t<typename D::value_type>;
    if (!x)
      return branch_t<X>(std::optional<Inner>());
    return branch_t<X>(std::optional<Inner>(make_branch(std::move(*x))));
  } else {
    return branch_t<X>(std::move(x));
  }
}

template <class V, class... Bs, std::size_t... I>
V take_at(std::size_t index, std::index_sequence<I...>, Bs&... branches) {
  std::optional<V> out;
  ((I == index ? (void)out.emplace(std::in_place_index<I>, branches.take()) : (void)0), ...);
  return std::move(*out);
}

template <class... Bs>
boost::asio::awaitable<std::variant<output_t<Bs>...>> select_from(std::size_t first, Bs... branches) {
  std::array<Source*, sizeof...(Bs)> sources{static_cast<Source*>(&branches)...};
  std::size_t index = co_await WaitAny(sources, first);
  co_return take_at<std::variant<output_t<Bs>...>>(index, std::index_sequence_for<Bs...>(), branches...);
}

}  // namespace detail

// What a select yields: the output of the branch that won, at its index.
// Recv gives std::optional<T>, Send gives SendResult<T>, Join gives
// JoinResult<T>, Sleep gives Elapsed, an awaitable<T> gives T (void:
// std::monostate), std::optional<B> gives what B gives.
template <class... Xs>
using Selected = std::variant<detail::output_t<detail::branch_t<Xs>>...>;

// Waits for the first branch to be ready, with a fair choice among branches
// that are ready together. Cancelling the awaiting task cancels the select.
template <class... Xs>
boost::asio::awaitable<Selected<Xs...>> select(Xs... branches) {
  static_assert(sizeof...(Xs) > 0, "select needs at least one branch");
  return detail::select_from(detail::fair_start(sizeof...(Xs)), detail::make_branch(std::move(branches))...);
}

// The same, preferring earlier branches when several are ready.
template <class... Xs>
boost::asio::awaitable<Selected<Xs...>> select_biased(Xs... branches) {
  static_assert(sizeof...(Xs) > 0, "select needs at least one branch");
  return detail::select_from(0, detail::make_branch(std::move(branches))...);
}

}  // namespace engine::runtime
