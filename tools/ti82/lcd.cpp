#include "lcd.h"

#include "statereader.h"
#include "statewriter.h"

namespace ti82 {

Lcd::Lcd()
{
    reset();
}

void Lcd::reset()
{
    for (auto &line : m_ram)
        line.fill(0);
    m_eightBit = true;
    m_on = true;
    m_columnCounter = false;
    m_increment = true;
    m_row = 0;
    m_column = 0;
    m_z = 0;
    m_contrast = 0x18;
    m_power = 0;
    m_latch = 0;
    m_persistence.reset(now());
}

void Lcd::showRamRow(int row)
{
    m_persistence.setRow((row - m_z + Height) % Height, m_ram[size_t(row)].data(), now());
}

void Lcd::showAll()
{
    for (int row = 0; row < Height; ++row)
        showRamRow(row);
}

void Lcd::greyLevels(uint8_t *out, bool settled) const
{
    const uint64_t t = now();
    m_persistence.levels(settled ? t + LcdPersistence::Window : t, out);
}

void Lcd::writeCommand(uint8_t command)
{
    if (command <= 0x07) {
        switch (command) {
        case 0x00: m_eightBit = false; break;
        case 0x01: m_eightBit = true; break;
        case 0x02: m_on = false; break;
        case 0x03: m_on = true; break;
        case 0x04:
            m_columnCounter = false;
            m_increment = false;
            break;
        case 0x05:
            m_columnCounter = false;
            m_increment = true;
            break;
        case 0x06:
            m_columnCounter = true;
            m_increment = false;
            break;
        case 0x07:
            m_columnCounter = true;
            m_increment = true;
            break;
        }
        // A column set in one word length stays the same column number in
        // the other; keep it inside the new range.
        m_column %= columnCount();
    } else if (command < 0x20) {
        // Power-supply enhancement, op-amp levels and the test modes: kept
        // for the status of a debugger, with no effect on the picture.
        m_power = command;
    } else if (command < 0x40) {
        m_column = (command - 0x20) % columnCount();
    } else if (command < 0x80) {
        m_z = command - 0x40;
        showAll();
    } else if (command < 0xC0) {
        m_row = command - 0x80;
    } else {
        m_contrast = command - 0xC0;
    }
}

uint8_t Lcd::readStatus() const
{
    // Bit 7 (busy) is never set: the sandbox answers at once. Bit 4 (reset
    // in progress) likewise.
    uint8_t status = 0;
    if (m_increment)
        status |= 0x01;
    if (m_columnCounter)
        status |= 0x02;
    if (m_on)
        status |= 0x20;
    if (m_eightBit)
        status |= 0x40;
    return status;
}

bool Lcd::ramBit(int x, int row) const
{
    return (m_ram[size_t(row)][size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
}

void Lcd::setRamBit(int x, int row, bool dark)
{
    uint8_t &byte = m_ram[size_t(row)][size_t(x / 8)];
    const uint8_t mask = uint8_t(0x80 >> (x % 8));
    byte = dark ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

uint8_t Lcd::cell() const
{
    const int bits = m_eightBit ? 8 : 6;
    const int x0 = m_column * bits;
    uint8_t value = 0;
    for (int i = 0; i < bits; ++i) {
        const int x = x0 + i;
        if (x < RamWidth && ramBit(x, m_row))
            value |= uint8_t(1 << (bits - 1 - i));
    }
    return value;
}

void Lcd::moveAfterAccess()
{
    const int step = m_increment ? 1 : -1;
    if (m_columnCounter) {
        const int count = columnCount();
        m_column = (m_column + step + count) % count;
    } else {
        m_row = (m_row + step + Height) % Height;
    }
}

void Lcd::writeData(uint8_t value)
{
    const int bits = m_eightBit ? 8 : 6;
    const int x0 = m_column * bits;
    for (int i = 0; i < bits; ++i) {
        const int x = x0 + i;
        if (x < RamWidth)
            setRamBit(x, m_row, (value & (1 << (bits - 1 - i))) != 0);
    }
    showRamRow(m_row);
    moveAfterAccess();
}

uint8_t Lcd::readData()
{
    const uint8_t previous = m_latch;
    m_latch = cell();
    moveAfterAccess();
    return previous;
}

bool Lcd::pixel(int x, int y) const
{
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return false;
    return ramBit(x, (y + m_z) % Height);
}

void Lcd::setPixel(int x, int y, bool dark)
{
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return;
    setRamBit(x, (y + m_z) % Height, dark);
    showRamRow((y + m_z) % Height);
}

uint8_t Lcd::screenByte(int byteColumn, int y) const
{
    return m_ram[size_t((y + m_z) % Height)][size_t(byteColumn)];
}

void Lcd::setScreenByte(int byteColumn, int y, uint8_t value)
{
    m_ram[size_t((y + m_z) % Height)][size_t(byteColumn)] = value;
    showRamRow((y + m_z) % Height);
}

void Lcd::clearScreen()
{
    for (int y = 0; y < Height; ++y)
        for (int c = 0; c < Width / 8; ++c)
            setScreenByte(c, y, 0);
}

void Lcd::saveState(StateWriter &out) const
{
    for (const auto &row : m_ram)
        out.bytes(row.data(), row.size());
    out.flag(m_eightBit);
    out.flag(m_on);
    out.flag(m_columnCounter);
    out.flag(m_increment);
    out.u8(uint8_t(m_row));
    out.u8(uint8_t(m_column));
    out.u8(uint8_t(m_z));
    out.u8(uint8_t(m_contrast));
    out.u8(m_power);
    out.u8(m_latch);
}

bool Lcd::loadState(StateReader &in)
{
    Lcd lcd;
    for (auto &row : lcd.m_ram)
        in.bytes(row.data(), row.size());
    lcd.m_eightBit = in.flag();
    lcd.m_on = in.flag();
    lcd.m_columnCounter = in.flag();
    lcd.m_increment = in.flag();
    lcd.m_row = in.u8();
    lcd.m_column = in.u8();
    lcd.m_z = in.u8();
    lcd.m_contrast = in.u8();
    lcd.m_power = in.u8();
    lcd.m_latch = in.u8();
    if (lcd.m_row >= Height || lcd.m_column >= lcd.columnCount() || lcd.m_z >= Height || lcd.m_contrast >= 64)
        in.fail();
    if (!in.ok())
        return false;
    *this = lcd;
    return true;
}

} // namespace ti82
