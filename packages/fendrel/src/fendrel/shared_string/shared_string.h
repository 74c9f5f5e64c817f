// SharedString: immutable text that copies in O(1), for element ids, font
// families, text elements and anything else the UI copies often.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace fendrel {

// Immutable UTF-8 (or any) bytes in one of three forms, all 24 bytes:
// - inline: up to 23 bytes stored in the value itself;
// - static: a view of text that lives for the whole program (a literal),
//   made by "…"_ss or from_static;
// - heap: a shared block holding an atomic reference count and the bytes.
// Copying is O(1) in every form (the heap form adds a reference); only the
// heap form releases anything, when its last copy is destroyed. Equality,
// ordering and hashing look at the bytes only, never at the form.
//
// Thread-safe to copy and destroy across threads (the count is atomic); one
// object is thread-compatible like any value.
class SharedString {
 public:
  enum class Form : std::uint8_t { Inline, Static, Heap };

  static constexpr std::size_t k_inline_capacity = 23;

  // The empty text (inline).
  SharedString() noexcept = default;
  // Copies `text`: inline when it fits, otherwise into a new heap block.
  explicit SharedString(std::string_view text);
  explicit SharedString(const std::string& text) : SharedString(std::string_view(text)) {}
  explicit SharedString(const char* text) : SharedString(std::string_view(text)) {}

  // Refers to `text` without copying it; `text` must outlive every copy.
  static SharedString from_static(std::string_view text) noexcept;

  SharedString(const SharedString& other) noexcept;
  SharedString(SharedString&& other) noexcept;
  SharedString& operator=(const SharedString& other) noexcept;
  SharedString& operator=(SharedString&& other) noexcept;
  ~SharedString() { release(); }

  Form form() const noexcept;

  const char* data() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  void swap(SharedString& other) noexcept;

  friend bool operator==(const SharedString& a, const SharedString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SharedString& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedString& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }

 private:
  friend class SharedStringBuffer;

  // Byte 23 tells the form: 0..23 is the length of inline text, otherwise a
  // form tag; the pointer forms keep a data pointer in bytes 0..7 and the
  // length in bytes 8..15.
  static constexpr std::uint8_t k_static_tag = 0x80;
  static constexpr std::uint8_t k_heap_tag = 0x81;
  static constexpr std::size_t k_tag_byte = 23;

  std::uint8_t tag() const noexcept { return m_bytes[k_tag_byte]; }
  void set_inline_size(std::size_t size) noexcept { m_bytes[k_tag_byte] = static_cast<std::uint8_t>(size); }
  void set_pointer(const char* data, std::size_t size, std::uint8_t tag) noexcept;
  const char* pointer_data() const noexcept;
  std::size_t pointer_size() const noexcept;
  void retain() const noexcept;
  void release() noexcept;

  alignas(8) unsigned char m_bytes[24]{};
};

static_assert(sizeof(SharedString) == 24);

// Text that grows at its end and hands out its whole text so far as a
// SharedString without copying it: the prefix shares the buffer's block.
// Appends write only past every prefix handed out; a block that is full
// moves to one twice as large, and the prefixes already handed out keep the
// old one. So a text that is extended and shared again many times (a
// streamed reply) costs its length once, not once per share.
//
// Threading: one owner appends and takes prefixes; the prefixes travel like
// any SharedString, since the bytes they show are never written again.
class SharedStringBuffer {
 public:
  SharedStringBuffer() = default;
  explicit SharedStringBuffer(std::string_view text) { append(text); }
  SharedStringBuffer(SharedStringBuffer&& other) noexcept;
  SharedStringBuffer& operator=(SharedStringBuffer&& other) noexcept;
  SharedStringBuffer(const SharedStringBuffer&) = delete;
  SharedStringBuffer& operator=(const SharedStringBuffer&) = delete;
  ~SharedStringBuffer() { release(); }

  void append(std::string_view more);
  // Starts again from `text`, in a new block.
  void assign(std::string_view text);

  std::string_view view() const noexcept { return {m_bytes, m_size}; }
  std::size_t size() const noexcept { return m_size; }
  // The whole text so far: the inline form when it fits, else a share of
  // the block.
  SharedString text() const;

 private:
  void release() noexcept;

  char* m_bytes = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

inline void swap(SharedString& a, SharedString& b) noexcept { a.swap(b); }

inline namespace literals {

// A literal kept by reference (the static form).
inline SharedString operator""_ss(const char* text, std::size_t size) noexcept {
  return SharedString::from_static(std::string_view(text, size));
}

}  // namespace literals

}  // namespace fendrel

template <>
struct std::hash<fendrel::SharedString> {
  std::size_t operator()(const fendrel::SharedString& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};

template <>
struct fmt::formatter<fendrel::SharedString> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const fendrel::SharedString& text, Context& context) const {
    return fmt::formatter<std::string_view>::format(text.view(), context);
  }
};
