#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lcdpersistence.h"

namespace ti82 {

class StateReader;
class StateWriter;

// The TI-82's Toshiba T6A04 LCD controller: 120x64 pixels of video memory, of
// which the glass shows columns 0-95, reached through a command port (10h)
// and a data port (11h). The controller's "X" is the row and its "Y" the
// column; this class says row and column.
class Lcd {
public:
    static constexpr int Width = 96;
    static constexpr int Height = 64;

    Lcd();

    // Back to the state after power-on: 8-bit words, row auto-increment,
    // display on, video memory blank.
    void reset();

    // A byte written to / read from port 10h.
    void writeCommand(uint8_t command);
    uint8_t readStatus() const;
    // A byte written to / read from port 11h. A read returns what the
    // previous read latched, so the first read after moving is a dummy.
    void writeData(uint8_t value);
    uint8_t readData();

    // The pixel the glass shows at (x, y), z-address scrolling applied.
    bool pixel(int x, int y) const;
    void setPixel(int x, int y, bool dark);
    // Eight pixels of the glass from x = 8 * byteColumn, bit 7 leftmost.
    uint8_t screenByte(int byteColumn, int y) const;
    void setScreenByte(int byteColumn, int y, uint8_t value);
    void clearScreen();

    bool displayOn() const { return m_on; }
    bool eightBit() const { return m_eightBit; }
    // Which counter moves after a data access: row (up/down) or column
    // (left/right), and which way.
    bool columnCounter() const { return m_columnCounter; }
    bool increments() const { return m_increment; }
    int row() const { return m_row; }
    int column() const { return m_column; }
    int zAddress() const { return m_z; }
    int contrast() const { return m_contrast; }
    // The last power-supply / op-amp setting commands (kept, no effect).
    uint8_t powerSetting() const { return m_power; }

    // The machine's cycle count, which times the glass's changes; without
    // one the glass never fades.
    void setClock(const uint64_t *cycles) { m_clock = cycles; }
    // What the eye sees of each pixel, 0 light to 255 dark, row by row
    // (Width * Height bytes): averaged over the last 1/20 s of emulated
    // time, or `settled`, as the glass shows the present picture once it
    // has stopped changing.
    void greyLevels(uint8_t *out, bool settled) const;
    // The whole controller for a saved state; loadState() takes what
    // saveState() wrote, or returns false and changes nothing.
    void saveState(StateWriter &out) const;
    bool loadState(StateReader &in);
    // The glass shows the video memory as it stands now, with no past to
    // fade from: after the memory or the clock was put back.
    void showLoaded();

    // The controller's state apart from the video memory, as StateBytes
    // bytes, and the video memory's bytes (RamBytes, row by row): what a
    // step back puts back.
    static constexpr int RamBytes = Height * 15;
    static constexpr int StateBytes = 10;
    void stateBytes(uint8_t *out) const;
    void setStateBytes(const uint8_t *bytes);
    uint8_t ramByte(int index) const { return m_ram[size_t(index / 15)][size_t(index % 15)]; }
    void setRamByte(int index, uint8_t value) { m_ram[size_t(index / 15)][size_t(index % 15)] = value; }

private:
    static constexpr int RamWidth = 120;
    bool ramBit(int x, int row) const;
    void setRamBit(int x, int row, bool dark);
    int columnCount() const { return m_eightBit ? 15 : 20; }
    uint8_t cell() const;
    void moveAfterAccess();
    uint64_t now() const { return m_clock ? *m_clock : 0; }
    // The glass row that shows a row of video memory has changed (or all of them).
    void showRamRow(int row);
    void showAll();

    std::array<std::array<uint8_t, RamWidth / 8>, Height> m_ram{};
    bool m_eightBit = true;
    bool m_on = true;
    bool m_columnCounter = false;
    bool m_increment = true;
    int m_row = 0;
    int m_column = 0;
    int m_z = 0;
    int m_contrast = 0;
    uint8_t m_power = 0;
    uint8_t m_latch = 0;
    const uint64_t *m_clock = nullptr;
    LcdPersistence m_persistence;
};

} // namespace ti82
