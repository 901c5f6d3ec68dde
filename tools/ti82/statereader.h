#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ti82 {

// Reads what StateWriter wrote from borrowed bytes. Reading past the end or
// a value out of its range makes the reader bad for good; what it returns
// then is zero, so a caller checks ok() once, after reading a whole part.
class StateReader {
public:
    StateReader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    uint8_t u8() { return m_at < m_size && m_ok ? m_data[m_at++] : fail(); }
    uint16_t u16()
    {
        const uint16_t low = u8();
        return uint16_t(low | (u8() << 8));
    }
    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | (uint32_t(u16()) << 16);
    }
    uint64_t u64()
    {
        const uint64_t low = u32();
        return low | (uint64_t(u32()) << 32);
    }
    bool flag()
    {
        const uint8_t value = u8();
        if (value > 1)
            fail();
        return value == 1;
    }
    // A number that must be at most `maximum`.
    uint32_t upTo(uint32_t maximum)
    {
        const uint32_t value = u32();
        return value <= maximum ? value : fail();
    }
    void bytes(uint8_t *out, size_t size)
    {
        if (!m_ok || m_size - m_at < size) {
            fail();
            std::memset(out, 0, size);
            return;
        }
        std::memcpy(out, m_data + m_at, size);
        m_at += size;
    }
    std::string text(size_t maximum)
    {
        const size_t size = upTo(uint32_t(maximum));
        if (!m_ok || m_size - m_at < size)
            return fail(), std::string();
        std::string value(reinterpret_cast<const char *>(m_data + m_at), size);
        m_at += size;
        return value;
    }
    // Marks the state as not making sense (a value no machine could have).
    uint8_t fail()
    {
        m_ok = false;
        return 0;
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

} // namespace ti82
