// The three forms of SharedString and the reference count of the heap form.
#include "fendrel/shared_string/shared_string.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace fendrel {

// The heap form's block: this count, then the bytes. The value points at the
// bytes, so reading the text costs the same as in the static form.
struct SharedStringHeader {
  std::atomic<std::uint64_t> count;
};

// The text starts right behind the header, so header_of depends on this size to step back from the
// bytes to the count.
static_assert(sizeof(SharedStringHeader) == 8 && alignof(SharedStringHeader) <= 8);

// Valid only for bytes that follow a header, as the SharedString constructor and
// SharedStringBuffer::append lay them out. Static text has no count in front of it, so callers
// check the tag first.
static SharedStringHeader* header_of(const char* bytes) {
  return reinterpret_cast<SharedStringHeader*>(const_cast<char*>(bytes)) - 1;
}

SharedString::SharedString(std::string_view text) {
  if (text.size() <= k_inline_capacity) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
      std::memcpy(m_bytes, text.data(), text.size());
    set_inline_size(text.size());
    return;
  }
  void* block = ::operator new(sizeof(SharedStringHeader) + text.size());
  // The count starts at 1 for the value being built, so no retain follows.
  auto* header = new (block) SharedStringHeader{1};
  char* bytes = reinterpret_cast<char*>(header + 1);
  std::memcpy(bytes, text.data(), text.size());
  set_pointer(bytes, text.size(), k_heap_tag);
}

// Nothing is copied, however short the text is, so the bytes must outlive the result and its
// copies.
SharedString SharedString::from_static(std::string_view text) noexcept {
  SharedString result;
  result.set_pointer(text.data(), text.size(), k_static_tag);
  return result;
}

SharedString::SharedString(const SharedString& other) noexcept {
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  retain();
}

SharedString::SharedString(SharedString&& other) noexcept {
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  // All zeros is the empty inline form. The reference moves along with the bytes, so the count
  // stays as it is and the emptied source has nothing to release.
  std::memset(other.m_bytes, 0, sizeof other.m_bytes);
}

SharedString& SharedString::operator=(const SharedString& other) noexcept {
  if (this != &other) {
    // Retained before the old block is released, so if both values share a block its count goes
    // from 2 to 3 and back to 2.
    other.retain();
    release();
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  }
  return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    std::memset(other.m_bytes, 0, sizeof other.m_bytes);
  }
  return *this;
}

// The references change hands with the bytes, so no count is touched.
void SharedString::swap(SharedString& other) noexcept {
  if (this == &other)
    return;
  unsigned char scratch[sizeof m_bytes];
  std::memcpy(scratch, m_bytes, sizeof m_bytes);
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  std::memcpy(other.m_bytes, scratch, sizeof m_bytes);
}

SharedString::Form SharedString::form() const noexcept {
  switch (tag()) {
    case k_static_tag:
      return Form::Static;
    case k_heap_tag:
      return Form::Heap;
    default:
      return Form::Inline;
  }
}

// In the inline form the pointer leads into this object, so it does not survive a move, an
// assignment or the object's end.
const char* SharedString::data() const noexcept {
  if (tag() <= k_inline_capacity)
    return reinterpret_cast<const char*>(m_bytes);
  return pointer_data();
}

// A tag up to the inline capacity is itself the length; the static and heap tags lie above it.
std::size_t SharedString::size() const noexcept {
  if (tag() <= k_inline_capacity)
    return tag();
  return pointer_size();
}

// Leaves the count alone: the caller must already own a reference or retain one afterwards, as
// SharedStringBuffer::text does.
void SharedString::set_pointer(const char* data, std::size_t size, std::uint8_t tag) noexcept {
  std::memcpy(m_bytes, &data, sizeof data);
  std::uint64_t wide = size;
  std::memcpy(m_bytes + 8, &wide, sizeof wide);
  m_bytes[k_tag_byte] = tag;
}

const char* SharedString::pointer_data() const noexcept {
  const char* data = nullptr;
  std::memcpy(&data, m_bytes, sizeof data);
  return data;
}

std::size_t SharedString::pointer_size() const noexcept {
  std::uint64_t wide = 0;
  std::memcpy(&wide, m_bytes + 8, sizeof wide);
  return static_cast<std::size_t>(wide);
}

// Relaxed order is enough, since the value being copied already holds a reference and keeps the
// block alive meanwhile.
void SharedString::retain() const noexcept {
  if (tag() == k_heap_tag)
    header_of(pointer_data())->count.fetch_add(1, std::memory_order_relaxed);
}

// Leaves the old pointer and tag in place, so both assignments overwrite the bytes right after it.
void SharedString::release() noexcept {
  if (tag() != k_heap_tag)
    return;
  SharedStringHeader* header = header_of(pointer_data());
  // The last owner must see every other owner's reads of the bytes finished.
  if (header->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~SharedStringHeader();
    ::operator delete(header);
  }
}

SharedStringBuffer::SharedStringBuffer(SharedStringBuffer&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

SharedStringBuffer& SharedStringBuffer::operator=(SharedStringBuffer&& other) noexcept {
  if (this != &other) {
    release();
    m_bytes = std::exchange(other.m_bytes, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

void SharedStringBuffer::append(std::string_view more) {
  if (more.empty())
    return;
  // The size does not exceed the capacity, so the subtraction cannot wrap. A buffer without a
  // block has 0 for both and allocates here.
  if (more.size() > m_capacity - m_size) {
    std::size_t capacity = std::max<std::size_t>(64, m_capacity * 2);
    // Doubling alone may fall short: with 60 of 64 bytes used, 100 more need 160, not 128.
    capacity = std::max(capacity, m_size + more.size());
    void* block = ::operator new(sizeof(SharedStringHeader) + capacity);
    auto* header = new (block) SharedStringHeader{1};
    char* bytes = reinterpret_cast<char*>(header + 1);
    if (m_size > 0)
      std::memcpy(bytes, m_bytes, m_size);
    // release() sets the size to 0, so it is saved first. Strings from text() that share the old
    // block keep it alive.
    const std::size_t size = m_size;
    release();
    m_bytes = bytes;
    m_size = size;
    m_capacity = capacity;
  }
  // Writes start behind the current size, so strings that text() handed out earlier from this
  // block keep their contents.
  std::memcpy(m_bytes + m_size, more.data(), more.size());
  m_size += more.size();
}

// Drops the block instead of writing over it, because strings from text() may still be reading it.
void SharedStringBuffer::assign(std::string_view text) {
  release();
  append(text);
}

// Short text is copied into the value. Longer text shares the buffer's block at the cost of one
// more reference, with no bytes copied.
SharedString SharedStringBuffer::text() const {
  if (m_size <= SharedString::k_inline_capacity)
    return SharedString(view());
  SharedString shared;
  shared.set_pointer(m_bytes, m_size, SharedString::k_heap_tag);
  shared.retain();
  return shared;
}

// Unlike SharedString's own release, this also resets the fields, so the buffer is empty and can
// be appended to again.
void SharedStringBuffer::release() noexcept {
  if (m_bytes == nullptr)
    return;
  SharedStringHeader* header = header_of(m_bytes);
  if (header->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~SharedStringHeader();
    ::operator delete(header);
  }
  m_bytes = nullptr;
  m_size = 0;
  m_capacity = 0;
}

}  // namespace fendrel
