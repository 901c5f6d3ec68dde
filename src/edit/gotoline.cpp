/*
 * Asks for a number from 1 to the line count, offering the caret's line, and moves the caret to
 * that line counted from 0; a cancelled answer leaves the caret where it was.
 */
#include "edit/gotoline.h"

#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

#include <QObject>

#include <limits>

void goToLine(frmNotePad &document)
{
    TextBox *box = document.Text1;
    // The count is capped at int's maximum so the dialog's int bounds hold.
    const int lines = int(qMin<qint64>(box->lineCount(), std::numeric_limits<int>::max()));
    const NumberAnswer line = document.state().dialogs().askNumber({QObject::tr("Go to Line"),
                                                                    QObject::tr("Line number (1 to %1):").arg(lines), 1,
                                                                    lines, int(box->caretLine()) + 1});
    if (line)
        box->goToLine(*line - 1);
}
