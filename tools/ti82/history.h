#pragma once

#include "machine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ti82 {

// The machine's last instructions, newest last, for stepping back: for each,
// the state of the CPU and the hardware before it, the old value of every
// byte it wrote and the call-stack frames it dropped. Three fixed rings, so
// its memory is known from the start (about 12 MB): Capacity entries, the
// writes of the last WriteCapacity bytes, the last FrameCapacity frames.
// When a ring is full its oldest records go, with the entries they belong
// to. The machine owns it and feeds it.
class History {
public:
    static constexpr size_t Capacity = 100000;
    static constexpr size_t WriteCapacity = size_t(1) << 20;
    static constexpr size_t FrameCapacity = size_t(1) << 16;

    // What an instruction may change besides the memory and the call stack.
    struct Entry {
        Registers registers;
        uint64_t cycles = 0;
        uint64_t nextTimer = 0;
        uint64_t interruptsTaken = 0;
        uint32_t frames = 0; // the call stack's depth
        uint16_t previousPc = 0;
        uint8_t ports[6] = {}; // ports 0 to 4, and the pending interrupts
        uint64_t firstWrite = 0;
        uint64_t firstFrame = 0;
    };

    History();
    ~History();
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    // A new newest entry; its writes and dropped frames follow.
    void record(const Entry &entry);
    void noteWrite(uint16_t address, uint8_t oldValue);
    void noteDroppedFrame(const CallFrame &frame);

    size_t size() const { return size_t(m_next - m_oldest); }
    void clear();

    // Takes the newest entry off: `restoreByte` is called for each byte it
    // wrote, the newest write first, and `dropped` gets the frames it
    // dropped in the order they were dropped. False when there is none.
    bool takeNewest(Entry &entry, const std::function<void(uint16_t, uint8_t)> &restoreByte,
                    std::vector<CallFrame> &dropped);

    // The bytes the rings take.
    static size_t memoryBytes();

private:
    struct Write {
        uint16_t address;
        uint8_t oldValue;
    };
    void dropOverwritten(bool write, uint64_t overwritten);

    std::unique_ptr<Entry[]> m_entries;
    std::unique_ptr<Write[]> m_writes;
    std::unique_ptr<CallFrame[]> m_frames;
    uint64_t m_oldest = 0;
    uint64_t m_next = 0;
    uint64_t m_writeNext = 0;
    uint64_t m_frameNext = 0;
};

} // namespace ti82
