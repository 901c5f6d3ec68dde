/*
 * Searches a byte buffer for a byte string, either forward from an offset or backward from a last
 * start. Case can be ignored by folding both sides through a 256-entry table that maps small
 * letters to capitals. The needle is folded once, and each text byte is folded as it is compared.
 * On SSE2 builds a vector filter tests sixteen candidate starts per step on their first and last
 * bytes before the full compare, and a scalar loop finishes the starts the vector steps leave.
 */
#include "edit/textsearch.h"

#include <QVarLengthArray>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using FoldTable = std::array<unsigned char, 256>;

bool isCapital(unsigned c)
{
    // Capitals are A to Z and the bytes 0xC0 to 0xDE other than 0xD7; their small forms lie 0x20
    // above.
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

FoldTable makeFold(bool upper)
{
    FoldTable table{};
    // Folding maps a byte to the one 0x20 below it when that one is a capital: 'a' (0x61) becomes
    // 'A' (0x41), while 'A' and digits stay as they are. With upper false, every byte maps to
    // itself.
    for (unsigned c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(upper && c >= 0x20 && isCapital(c - 0x20) ? c - 0x20 : c);
    return table;
}

const FoldTable &foldTable(bool matchCase)
{
    // Both tables are built once, on first use.
    static const FoldTable identity = makeFold(false);
    static const FoldTable upper = makeFold(true);
    return matchCase ? identity : upper;
}

// The needle folded once, so the loops fold only the text's bytes.
using Needle = QVarLengthArray<unsigned char, 256>;

Needle foldNeedle(QByteArrayView needle, const FoldTable &fold)
{
    // Up to 256 bytes stay inline; longer needles use the heap.
    Needle folded(needle.size());
    for (qsizetype i = 0; i < needle.size(); ++i)
        folded[i] = fold[static_cast<unsigned char>(needle[i])];
    return folded;
}

bool equalAt(const unsigned char *text, const Needle &needle, const FoldTable &fold)
{
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (fold[text[i]] != needle[i])
            return false;
    }
    return true;
}

#if defined(__SSE2__)

// Sixteen window starts at a time are checked on their first and last bytes;
// only the few that pass are compared in full. A byte of the folded needle
// is matched by itself and, when case is ignored, by its small letter.
class Filter {
public:
    Filter(const Needle &needle, bool matchCase)
        : m_firstUpper(splat(needle[0]))
        , m_firstLower(splat(other(needle[0], matchCase)))
        , m_lastUpper(splat(needle[needle.size() - 1]))
        , m_lastLower(splat(other(needle[needle.size() - 1], matchCase)))
        , m_lastOffset(needle.size() - 1)
    {
    }

    // Bit i set: the window starting at block + i may match.
    unsigned candidates(const unsigned char *block) const
    {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + m_lastOffset));
        // A window start passes when its first byte equals the folded first needle byte or its
        // small form, and its last byte does the same for the last needle byte; movemask gives one
        // bit per start.
        const __m128i headEqual = _mm_or_si128(_mm_cmpeq_epi8(head, m_firstUpper), _mm_cmpeq_epi8(head, m_firstLower));
        const __m128i tailEqual = _mm_or_si128(_mm_cmpeq_epi8(tail, m_lastUpper), _mm_cmpeq_epi8(tail, m_lastLower));
        return unsigned(_mm_movemask_epi8(_mm_and_si128(headEqual, tailEqual)));
    }

private:
    static __m128i splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static unsigned char other(unsigned char c, bool matchCase)
    {
        // With case matched, the two registers for each end hold the same byte.
        return !matchCase && isCapital(c) ? static_cast<unsigned char>(c + 0x20) : c;
    }

    __m128i m_firstUpper;
    __m128i m_firstLower;
    __m128i m_lastUpper;
    __m128i m_lastLower;
    qsizetype m_lastOffset;
};

#endif

} // namespace

unsigned char upperLatin1(unsigned char c)
{
    // Uses the case-ignoring table: a small letter becomes its capital, and any other byte stays
    // as it is.
    return foldTable(false)[c];
}

qint64 findForward(QByteArrayView text, QByteArrayView needle, qint64 from, bool matchCase)
{
    const qint64 n = text.size();
    const qint64 m = needle.size();
    if (from < 0)
        from = 0;
    // An empty needle, a needle longer than the text, or a start past n - m finds nothing; a
    // negative from starts at 0.
    if (m == 0 || m > n || from > n - m)
        return -1;
    const auto *t = reinterpret_cast<const unsigned char *>(text.data());
    const FoldTable &fold = foldTable(matchCase);
    const Needle folded = foldNeedle(needle, fold);

    qint64 pos = from;
#if defined(__SSE2__)
    const Filter filter(folded, matchCase);
    // The loop runs only while all sixteen starts from pos to pos + 15 fit, so both loads stay
    // inside the text: with n 40 and m 5, the vector covers starts 0 to 31 and the scalar loop
    // covers 32 to 35.
    for (; pos + 15 <= n - m; pos += 16) {
        for (unsigned mask = filter.candidates(t + pos); mask != 0; mask &= mask - 1) {
            // The lowest set bit is tried first, so the earliest match in the block is returned;
            // mask &= mask - 1 then clears that bit.
            const qint64 start = pos + __builtin_ctz(mask);
            if (equalAt(t + start, folded, fold))
                return start;
        }
    }
#endif
    for (; pos <= n - m; ++pos) {
        if (equalAt(t + pos, folded, fold))
            return pos;
    }
    return -1;
}

qint64 findBackward(QByteArrayView text, QByteArrayView needle, qint64 last, bool matchCase)
{
    const qint64 n = text.size();
    const qint64 m = needle.size();
    if (m == 0 || m > n)
        return -1;
    const auto *t = reinterpret_cast<const unsigned char *>(text.data());
    const FoldTable &fold = foldTable(matchCase);
    const Needle folded = foldNeedle(needle, fold);

    // Starts after last or past n - m are never tried, and a negative last finds nothing.
    qint64 pos = qMin(last, n - m);
#if defined(__SSE2__)
    const Filter filter(folded, matchCase);
    for (; pos >= 15; pos -= 16) {
        // The block covers starts pos - 15 to pos, which needs pos to be at least 15.
        const qint64 block = pos - 15;
        for (unsigned mask = filter.candidates(t + block); mask != 0;) {
            // The highest set bit is tried first, so the latest match in the block wins.
            const int bit = 31 - __builtin_clz(mask);
            if (equalAt(t + block + bit, folded, fold))
                return block + bit;
            mask &= ~(1u << bit);
        }
    }
#endif
    for (; pos >= 0; --pos) {
        if (equalAt(t + pos, folded, fold))
            return pos;
    }
    return -1;
}
