/*
 * Builds the status bar's texts from a text box. The caret's line and column are always given and
 * the selection's length when there is one. With a code model, the bytes and T-states of the
 * selected lines are added.
 */
#include "documents/caretstatus.h"

#include "codemodel/codemodel.h"
#include "documents/textbox.h"

#include <QObject>

CaretStatus CaretStatus::of(const TextBox &box, const CodeModel *assembly)
{
    CaretStatus status;
    const qint64 caret = box.caretPosition();
    const qint64 line = box.lineOf(caret);
    status.position = QObject::tr("Ln %1, Col %2").arg(line + 1).arg(caret - box.lineStartOf(caret) + 1);

    const qint64 length = box.selectionLength();
    if (length == 0)
        return status;
    status.selection = QObject::tr("%1 selected").arg(length);
    if (!assembly)
        return status;

    // A selection that ends at the start of a line does not take that line.
    const qint64 start = box.selectionStart();
    const qint64 end = start + length;
    const qint64 first = box.lineOf(start);
    qint64 last = box.lineOf(end);
    if (last > first && box.lineStartOf(end) == end)
        --last;
    // The code model takes line numbers from 1.
    const CodeCount count = assembly->count(int(first + 1), int(last + 1));
    const QString bytes = count.bytes == 1 ? QObject::tr("1 byte") : QObject::tr("%1 bytes").arg(count.bytes);
    // One figure when both counts agree; otherwise taken/not taken, as in "47/42 T-states".
    const QString cycles = count.taken == count.notTaken
                               ? QObject::tr("%1 T-states").arg(count.taken)
                               : QObject::tr("%1/%2 T-states").arg(count.taken).arg(count.notTaken);
    status.code = bytes + QStringLiteral(", ") + cycles;
    return status;
}
