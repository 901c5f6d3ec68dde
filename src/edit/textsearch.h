#pragma once

#include <QByteArrayView>

// The search primitives of Find and Find Next, on the document's bytes in
// place (no copy of the text per search). Without match case both sides are
// compared in Latin-1 upper case, byte by byte: a-z and the accented letters
// 0xE0-0xFE (but 0xF7, the division sign) match their capitals; bytes whose
// capital is not a Latin-1 character (0xDF, 0xFF, 0xB5) match only themselves.
// An empty needle is found nowhere.

// The Latin-1 capital of c, or c itself.
unsigned char upperLatin1(unsigned char c);

// Index of the first occurrence of needle in text that starts at from or
// later; -1 when there is none.
qint64 findForward(QByteArrayView text, QByteArrayView needle, qint64 from, bool matchCase);

// Index of the last occurrence of needle that lies wholly inside text and
// starts at last or earlier; -1 when there is none.
qint64 findBackward(QByteArrayView text, QByteArrayView needle, qint64 last, bool matchCase);
