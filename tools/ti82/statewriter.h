#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ti82 {

// The bytes of a saved state as the machine's parts append them: numbers
// little-endian, strings with their length before them.
class StateWriter {
public:
    void u8(uint8_t value) { m_bytes.push_back(value); }
    void u16(uint16_t value)
    {
        u8(uint8_t(value));
        u8(uint8_t(value >> 8));
    }
    void u32(uint32_t value)
    {
        u16(uint16_t(value));
        u16(uint16_t(value >> 16));
    }
    void u64(uint64_t value)
    {
        u32(uint32_t(value));
        u32(uint32_t(value >> 32));
    }
    void flag(bool value) { u8(value ? 1 : 0); }
    void bytes(const uint8_t *data, size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }
    void text(const std::string &value)
    {
        u32(uint32_t(value.size()));
        bytes(reinterpret_cast<const uint8_t *>(value.data()), value.size());
    }
    const std::vector<uint8_t> &data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace ti82
