#include "edit/textsearch.h"

#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace {

using FoldTable = std::array<unsigned char, 256>;

FoldTable makeFold(bool upper)
{
    FoldTable table{};
    for (int c = 0; c < 256; ++c) {
        const bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
        table[c] = static_cast<unsigned char>(upper && lower ? c - 0x20 : c);
    }
    return table;
}

const FoldTable &foldTable(bool matchCase)
{
    static const FoldTable identity = makeFold(false);
    static const FoldTable upper = makeFold(true);
    return matchCase ? identity : upper;
}

// The needle folded once, so the loops fold only the text's bytes.
using Needle = QVarLengthArray<unsigned char, 256>;

Needle foldNeedle(QByteArrayView needle, const FoldTable &fold)
{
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

} // namespace

unsigned char UpperLatin1(unsigned char c)
{
    return foldTable(false)[c];
}

// Horspool's algorithm: the window's last byte decides how far it may jump,
// which keeps a search of a long document to a fraction of its bytes.
qint64 FindForward(QByteArrayView text, QByteArrayView needle, qint64 from, bool matchCase)
{
    const qint64 n = text.size();
    const qint64 m = needle.size();
    if (from < 0)
        from = 0;
    if (m == 0 || m > n || from > n - m)
        return -1;
    const auto *t = reinterpret_cast<const unsigned char *>(text.data());

    if (matchCase && m == 1) {
        const void *hit = std::memchr(t + from, needle[0], size_t(n - from));
        return hit ? static_cast<const unsigned char *>(hit) - t : -1;
    }

    const FoldTable &fold = foldTable(matchCase);
    const Needle folded = foldNeedle(needle, fold);
    std::array<qint64, 256> shift;
    shift.fill(m);
    for (qint64 i = 0; i + 1 < m; ++i)
        shift[folded[i]] = m - 1 - i;

    const unsigned char lastByte = folded[m - 1];
    for (qint64 pos = from; pos <= n - m;) {
        const unsigned char c = fold[t[pos + m - 1]];
        if (c == lastByte && equalAt(t + pos, folded, fold))
            return pos;
        pos += shift[c];
    }
    return -1;
}

// Horspool's algorithm mirrored: the window's first byte decides the jump.
qint64 FindBackward(QByteArrayView text, QByteArrayView needle, qint64 last, bool matchCase)
{
    const qint64 n = text.size();
    const qint64 m = needle.size();
    if (m == 0 || m > n)
        return -1;
    if (last > n - m)
        last = n - m;
    if (last < 0)
        return -1;
    const auto *t = reinterpret_cast<const unsigned char *>(text.data());

    const FoldTable &fold = foldTable(matchCase);
    const Needle folded = foldNeedle(needle, fold);
    std::array<qint64, 256> shift;
    shift.fill(m);
    for (qint64 i = m - 1; i >= 1; --i)
        shift[folded[i]] = i;

    const unsigned char firstByte = folded[0];
    for (qint64 pos = last; pos >= 0;) {
        const unsigned char c = fold[t[pos]];
        if (c == firstByte && equalAt(t + pos, folded, fold))
            return pos;
        pos -= shift[c];
    }
    return -1;
}
