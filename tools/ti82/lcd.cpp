/*
 * Emulates the LCD controller: 64 rows of 15 bytes of video memory, a row and a column counter, a
 * z-address that scrolls the picture, and a read latch. Port traffic goes through writeCommand,
 * writeData and readData; pixel and screenByte address the glass through the z offset. Every row
 * change reaches m_persistence through showRamRow, stamped with the machine's clock, so that
 * greyLevels can blend recent pictures. After state is restored, showLoaded restarts the
 * persistence from the memory as it now stands.
 */
#include "lcd.h"

#include "statereader.h"
#include "statewriter.h"

#include <algorithm>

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
    // The z-address is the memory row shown at the top. With z = 10, memory row 10 shows as glass
    // row 0, and row 5 shows as (5 - 10 + 64) % 64 = 59.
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
    // Asking one full Window ahead gives the levels as if the present picture had stayed that
    // long.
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
        // In 8-bit mode, command 0x33 asks for column 19 and gets 19 % 15 = 4.
        m_column = (command - 0x20) % columnCount();
    } else if (command < 0x80) {
        m_z = command - 0x40;
        // A new z changes which memory row every glass row shows, so all rows are shown again.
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
    // Byte x / 8 holds pixels 8 * (x / 8) onward, with bit 7 leftmost.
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
    // Word widths differ: 6-bit column c covers x = 6c to 6c + 5, and 8-bit column 14 covers x =
    // 112 to 119. The first pixel goes into the word's top bit.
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
        // Adding `count` before the modulo wraps a decrement from 0 to the last column, or from
        // row 0 to row 63.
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
    // The row is shown before moveAfterAccess, which may change m_row.
    showRamRow(m_row);
    moveAfterAccess();
}

uint8_t Lcd::readData()
{
    // The latch is returned and then refilled, so each read yields the cell at the previous
    // position.
    const uint8_t previous = m_latch;
    m_latch = cell();
    moveAfterAccess();
    return previous;
}

bool Lcd::pixel(int x, int y) const
{
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return false;
    // Glass row y is memory row (y + z) % 64. Only x below 96 is reachable, so memory columns 96
    // to 119 never show here.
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
    // Only the 12 visible bytes of each row are cleared; bytes 12 to 14 of video memory keep their
    // contents.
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
    // Into this controller, not a fresh one: the machine's clock and the
    // glass stay attached.
    std::array<std::array<uint8_t, RamWidth / 8>, Height> ram;
    for (auto &row : ram)
        in.bytes(row.data(), row.size());
    const bool eightBit = in.flag();
    const bool on = in.flag();
    const bool columnCounter = in.flag();
    const bool increment = in.flag();
    const int row = in.u8();
    const int column = in.u8();
    const int z = in.u8();
    const int contrast = in.u8();
    const uint8_t power = in.u8();
    const uint8_t latch = in.u8();
    // Every field is read into locals and checked before anything is assigned, so a failed load
    // leaves the controller untouched. The column limit depends on the word length that was read.
    if (row >= Height || column >= (eightBit ? 15 : 20) || z >= Height || contrast >= 64)
        in.fail();
    if (!in.ok())
        return false;
    m_ram = ram;
    m_eightBit = eightBit;
    m_on = on;
    m_columnCounter = columnCounter;
    m_increment = increment;
    m_row = row;
    m_column = column;
    m_z = z;
    m_contrast = contrast;
    m_power = power;
    m_latch = latch;
    showLoaded();
    return true;
}

void Lcd::stateBytes(uint8_t *out) const
{
    const uint8_t bytes[StateBytes] = {uint8_t(m_eightBit),
                                       uint8_t(m_on),
                                       uint8_t(m_columnCounter),
                                       uint8_t(m_increment),
                                       uint8_t(m_row),
                                       uint8_t(m_column),
                                       uint8_t(m_z),
                                       uint8_t(m_contrast),
                                       m_power,
                                       m_latch};
    std::copy(bytes, bytes + StateBytes, out);
}

void Lcd::setStateBytes(const uint8_t *bytes)
{
    // This does not touch the glass's persistence; showLoaded does that once the memory is back as
    // well.
    m_eightBit = bytes[0] != 0;
    m_on = bytes[1] != 0;
    m_columnCounter = bytes[2] != 0;
    m_increment = bytes[3] != 0;
    m_row = bytes[4];
    m_column = bytes[5];
    m_z = bytes[6];
    m_contrast = bytes[7];
    m_power = bytes[8];
    m_latch = bytes[9];
}

void Lcd::showLoaded()
{
    // Resetting to now drops the pictures from before the load, so nothing fades in from them.
    m_persistence.reset(now());
    showAll();
}

} // namespace ti82
