#pragma once

#include "machine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ti82 {

// The machine's last instructions, newest last, for stepping back: for each,
// the state of the CPU and the hardware before it, the old value of every
// byte it wrote and the call-stack frames it dropped. Most instructions
// change only the main registers, PC, R and the time: their entries keep
// just those; the others (what moves the stack, the ports, a prefixed
// instruction, a call the sandbox carries out, one an interrupt may follow)
// keep everything. Fixed rings, so its memory is known from the start
// (about 13 MB): Capacity entries, the writes of the last WriteCapacity
// bytes, the last FrameCapacity frames. When a ring is full its oldest
// records go, with the entries they belong to. The machine owns it and
// feeds it.
class History {
public:
    static constexpr size_t Capacity = 100000;
    static constexpr size_t WriteCapacity = size_t(1) << 20;
    static constexpr size_t FrameCapacity = size_t(1) << 16;

    // Which of the main registers an entry keeps: those its instruction may change.
    enum : uint8_t { AF = 1, BC = 2, DE = 4, HL = 8, AF2 = 16, MainRegisters = 31 };

    // What every instruction may change besides the memory: of the main
    // registers, those in `kept`; R's counted bits (bit 7 changes only in a
    // full entry's instruction).
    struct Entry {
        // The low 32 bits of the time and of where its records start: one
        // instruction never takes 2^32 T-states, nor do the rings hold as
        // many records (see widen()).
        uint32_t cycles = 0;
        uint32_t firstWrite = 0;
        uint32_t firstFrame = 0;
        uint16_t af = 0, bc = 0, de = 0, hl = 0, af2 = 0, pc = 0;
        uint16_t previousPc = 0;
        uint8_t r = 0;
        uint8_t kept = 0;
        uint8_t hidden = 0; // Machine::hiddenState()
        bool full = false;  // with a FullState
    };
    // The rest, for the instructions that may change it.
    struct FullState {
        uint16_t sp = 0, ix = 0, iy = 0, bc2 = 0, de2 = 0, hl2 = 0;
        uint8_t i = 0, im = 0, r7 = 0;
        bool iff1 = false, iff2 = false;
        uint8_t ports[6] = {}; // ports 0 to 4, and the pending interrupts
        uint32_t frames = 0;   // the call stack's depth
        uint64_t nextTimer = 0;
        uint64_t interruptsTaken = 0;
    };

    History();
    ~History();
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    // A new newest entry (its `full` said, its state then given to the
    // returned FullState); its writes and dropped frames follow.
    Entry &record(bool full)
    {
        if (m_next - m_oldest == Capacity)
            ++m_oldest;
        Entry &e = m_entries[m_nextSlot];
        e.full = full;
        e.firstWrite = uint32_t(m_writeNext);
        e.firstFrame = uint32_t(m_frameNext);
        ++m_next;
        if (++m_nextSlot == Capacity)
            m_nextSlot = 0;
        return e;
    }
    FullState &fullState() { return m_full[m_nextSlot == 0 ? Capacity - 1 : m_nextSlot - 1]; }
    // Where a byte the newest entry changed lives: the memory, its marks of
    // what ran as an opcode, or a part of
    // the hardware or of what carries out the calls, each byte by its index.
    enum class Space : uint8_t { Memory, Executed, LcdRam, LcdControl, Keypad, Ports, Handler };
    void noteWrite(uint16_t address, uint8_t oldValue, Space space = Space::Memory)
    {
        if (m_oldest == m_next || (m_writeNext >= WriteCapacity && !makeRoomForWrite()))
            return;
        m_writes[m_writeNext % WriteCapacity] = {address, oldValue, space};
        ++m_writeNext;
    }
    void noteDroppedFrame(const CallFrame &frame);

    size_t size() const { return size_t(m_next - m_oldest); }
    void clear();

    // Takes the newest entry off: `restoreByte` is called for each byte it
    // changed, the newest write first, and `dropped` gets the frames it
    // dropped in the order they were dropped. False when there is none.
    bool takeNewest(Entry &entry, FullState &full, const std::function<void(Space, uint16_t, uint8_t)> &restoreByte,
                    std::vector<CallFrame> &dropped);

    // A count whose low 32 bits an entry keeps, from a later count `now`.
    static uint64_t widen(uint64_t now, uint32_t low) { return now - uint32_t(uint32_t(now) - low); }

    // The bytes the rings take.
    static size_t memoryBytes();

private:
    struct Write {
        uint16_t address;
        uint8_t oldValue;
        Space space;
    };
    void dropOverwritten(bool write, uint64_t overwritten);
    // Drops the entries whose writes the next one overwrites; false when
    // none is left.
    bool makeRoomForWrite();

    std::unique_ptr<Entry[]> m_entries;
    std::unique_ptr<FullState[]> m_full;
    std::unique_ptr<Write[]> m_writes;
    std::unique_ptr<CallFrame[]> m_frames;
    uint64_t m_oldest = 0;
    uint64_t m_next = 0;
    size_t m_nextSlot = 0; // m_next % Capacity, kept without a division
    uint64_t m_writeNext = 0;
    uint64_t m_frameNext = 0;
};

} // namespace ti82
