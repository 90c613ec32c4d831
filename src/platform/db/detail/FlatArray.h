#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace db::detail {

namespace flat {
// Memory of a FlatArray: `bytes` at `data`, the first `ready` of them can be
// written now; a mapping of its own or a malloc block.
struct Block {
    void *data = nullptr;
    size_t bytes = 0;
    size_t ready = 0;
    bool mapped = false;
};
// Makes at least `need` bytes ready, keeping the first `used`, with room to
// grow past them. Large blocks are mappings of their own, which the kernel
// moves and cuts without copying and whose pages are made ready a stretch at
// a time; small ones come from malloc. Throws std::bad_alloc.
void grow(Block &b, size_t used, size_t need);
// Makes the block `bytes` long (or a little more), keeping the first `used`.
void resize(Block &b, size_t used, size_t bytes);
void release(Block &b) noexcept;
} // namespace flat

// An array of trivially copyable values for the snapshot's columns: it grows
// and is trimmed once filled without copying a large array, and touches
// little memory past its end.
template <class T> class FlatArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    FlatArray() = default;
    ~FlatArray() { flat::release(m_block); }
    FlatArray(FlatArray &&o) noexcept
        : m_block(std::exchange(o.m_block, {})), m_size(std::exchange(o.m_size, 0)),
          m_ready(std::exchange(o.m_ready, 0))
    {
    }
    FlatArray &operator=(FlatArray &&o) noexcept
    {
        std::swap(m_block, o.m_block);
        std::swap(m_size, o.m_size);
        std::swap(m_ready, o.m_ready);
        return *this;
    }
    FlatArray(const FlatArray &) = delete;
    FlatArray &operator=(const FlatArray &) = delete;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_block.bytes / sizeof(T); }
    T *data() { return static_cast<T *>(m_block.data); }
    const T *data() const { return static_cast<const T *>(m_block.data); }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + m_size; }

    void push_back(T v)
    {
        if (m_size == m_ready) [[unlikely]]
            grow(1);
        data()[m_size++] = v;
    }
    void append(const T *values, size_t n)
    {
        if (m_ready - m_size < n) [[unlikely]]
            grow(n);
        copy(data() + m_size, values, n * sizeof(T));
        m_size += n;
    }
    void append(size_t n, T v)
    {
        if (m_ready - m_size < n)
            grow(n);
        std::fill_n(data() + m_size, n, v);
        m_size += n;
    }
    void reserve(size_t n)
    {
        if (n > capacity())
            resize(n);
    }
    void shrink_to_fit()
    {
        if (capacity() != m_size)
            resize(m_size);
    }

    bool operator==(const FlatArray &o) const
    {
        return m_size == o.m_size && (m_size == 0 || std::memcmp(data(), o.data(), m_size * sizeof(T)) == 0);
    }

private:
    // Most values of a text column are short: copied inline, without a call.
    static void copy(void *to, const void *from, size_t n)
    {
        auto *d = static_cast<unsigned char *>(to);
        const auto *s = static_cast<const unsigned char *>(from);
        if (n > 16) {
            std::memcpy(d, s, n);
        } else if (n >= 8) {
            copyEnds<uint64_t>(d, s, n);
        } else if (n >= 4) {
            copyEnds<uint32_t>(d, s, n);
        } else {
            for (size_t i = 0; i < n; ++i)
                d[i] = s[i];
        }
    }
    // The first and the last word of n bytes, overlapping when n is short.
    template <class Word> static void copyEnds(unsigned char *d, const unsigned char *s, size_t n)
    {
        Word head, tail;
        std::memcpy(&head, s, sizeof(Word));
        std::memcpy(&tail, s + n - sizeof(Word), sizeof(Word));
        std::memcpy(d, &head, sizeof(Word));
        std::memcpy(d + n - sizeof(Word), &tail, sizeof(Word));
    }
    [[gnu::noinline]] void grow(size_t more)
    {
        flat::grow(m_block, m_size * sizeof(T), (m_size + more) * sizeof(T));
        m_ready = m_block.ready / sizeof(T);
    }
    void resize(size_t n)
    {
        flat::resize(m_block, m_size * sizeof(T), n * sizeof(T));
        m_ready = m_block.ready / sizeof(T);
    }

    flat::Block m_block;
    size_t m_size = 0;
    size_t m_ready = 0; // elements that can be written without a call
};

} // namespace db::detail
