/*
 * Keeps the step-back rings. record() in the header opens an entry, noteWrite and noteDroppedFrame
 * append its records, and takeNewest pops the newest entry and undoes its writes. Entries keep
 * only the low 32 bits of their ring positions, which widen() rebuilds against the 64-bit
 * counters. When a ring wraps, dropOverwritten discards entries from the oldest forward, and once
 * none are left, all counters go back to zero.
 */
#include "history.h"

namespace ti82 {

History::History()
    : m_entries(new Entry[Capacity])
    , m_full(new FullState[Capacity])
    , m_writes(new Write[WriteCapacity])
    , m_frames(new CallFrame[FrameCapacity])
{
}

History::~History() = default;

void History::clear()
{
    // Zeroed positions make the next record() start every ring from its first slot, so nothing
    // older is ever widened against them.
    m_oldest = m_next = 0;
    m_nextSlot = 0;
    m_writeNext = m_frameNext = 0;
}

void History::dropOverwritten(bool write, uint64_t overwritten)
{
    // An entry whose records begin at or before the overwritten one has
    // lost one of them, or is older than one that has.
    while (m_oldest < m_next) {
        const Entry &e = m_entries[m_oldest % Capacity];
        // For example, with m_writeNext = 0x100000005 and firstWrite = 3, widen gives 0x100000003.
        // The first entry starting after the overwritten record still has all its records, and
        // every later entry starts later still, so the loop stops there.
        if ((write ? widen(m_writeNext, e.firstWrite) : widen(m_frameNext, e.firstFrame)) > overwritten)
            break;
        ++m_oldest;
    }
    if (m_oldest == m_next)
        clear();
}

bool History::makeRoomForWrite()
{
    // The coming write lands in the slot of write number m_writeNext - WriteCapacity. The caller
    // calls this only once that is not negative.
    dropOverwritten(true, m_writeNext - WriteCapacity);
    return m_oldest != m_next;
}

void History::noteDroppedFrame(const CallFrame &frame)
{
    // A frame with no entry to belong to is discarded, as writes are.
    if (m_oldest == m_next)
        return;
    if (m_frameNext >= FrameCapacity)
        dropOverwritten(false, m_frameNext - FrameCapacity);
    // Making room may have dropped the very entry this frame belongs to.
    if (m_oldest == m_next)
        return;
    m_frames[m_frameNext % FrameCapacity] = frame;
    ++m_frameNext;
}

bool History::takeNewest(Entry &entry, FullState &full,
                         const std::function<void(Space, uint16_t, uint8_t)> &restoreByte,
                         std::vector<CallFrame> &dropped)
{
    if (m_oldest == m_next)
        return false;
    --m_next;
    m_nextSlot = m_nextSlot == 0 ? Capacity - 1 : m_nextSlot - 1;
    entry = m_entries[m_nextSlot];
    if (entry.full)
        full = m_full[m_nextSlot];
    const uint64_t firstWrite = widen(m_writeNext, entry.firstWrite);
    const uint64_t firstFrame = widen(m_frameNext, entry.firstFrame);
    // Writes are undone newest first, so a byte written twice ends at the value it had before the
    // first write.
    while (m_writeNext > firstWrite) {
        --m_writeNext;
        const Write &w = m_writes[m_writeNext % WriteCapacity];
        restoreByte(w.space, w.address, w.oldValue);
    }
    dropped.clear();
    for (uint64_t f = firstFrame; f < m_frameNext; ++f)
        dropped.push_back(m_frames[f % FrameCapacity]);
    // Rewinding the counter lets the next entry reuse these frame slots.
    m_frameNext = firstFrame;
    if (m_oldest == m_next)
        clear();
    return true;
}

size_t History::memoryBytes()
{
    return sizeof(History) + Capacity * (sizeof(Entry) + sizeof(FullState)) + WriteCapacity * sizeof(Write)
           + FrameCapacity * sizeof(CallFrame);
}

} // namespace ti82
