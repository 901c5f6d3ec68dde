#include "edit/editcommands.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

#include <QDateTime>
#include <QLocale>

namespace {

TextBox *activeTextBox(DocumentHost &host)
{
    frmNotePad *document = host.activeDocument();
    return document ? document->Text1 : nullptr;
}

// The locale's short time with seconds. Locales keep seconds out of their
// short time, and their long time adds a time zone the general date has not,
// so seconds go in after the minutes with the separator the minutes follow.
QString timeWithSeconds(const QLocale &locale)
{
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    qsizetype minutesEnd = -1;
    QChar separator = QLatin1Char(':');
    bool quoted = false;
    for (qsizetype i = 0; i < shortTime.size(); ++i) {
        const QChar c = shortTime.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('s')) {
            return shortTime;
        } else if (!quoted && c == QLatin1Char('m')) {
            if (i > 0 && shortTime.at(i - 1) != QLatin1Char('m') && !shortTime.at(i - 1).isLetter()
                && shortTime.at(i - 1) != QLatin1Char('\''))
                separator = shortTime.at(i - 1);
            minutesEnd = i + 1;
        }
    }
    if (minutesEnd < 0)
        return locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    QString result = shortTime;
    result.insert(minutesEnd, separator + QStringLiteral("ss"));
    return result;
}

// Spaces of every kind become plain spaces and direction marks go: a source
// file wants neither a narrow no-break space nor an invisible mark.
QString plain(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            result += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Format)
            result += c;
    }
    return result;
}

bool isLatin1(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

QByteArray generalDate(const QDateTime &moment, const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + timeWithSeconds(locale);
    QString text = plain(locale.toString(moment, format));
    if (!isLatin1(text))
        text = plain(QLocale::c().toString(moment, format));
    return text.toLatin1();
}

void cutText(DocumentHost &host)
{
    if (TextBox *box = activeTextBox(host)) {
        host.state().clipboard().setText(box->selectedBytes());
        box->replaceSelection({});
    }
}

void copyText(DocumentHost &host)
{
    if (TextBox *box = activeTextBox(host))
        host.state().clipboard().setText(box->selectedBytes());
}

void pasteText(DocumentHost &host)
{
    if (TextBox *box = activeTextBox(host))
        box->replaceSelection(host.state().clipboard().text());
}

void deleteText(DocumentHost &host)
{
    TextBox *box = activeTextBox(host);
    if (!box)
        return;
    if (box->selectionLength() == 0) {
        const qint64 caret = box->selectionStart();
        if (caret >= box->textLength())
            return;
        box->select(caret, 1);
    }
    box->replaceSelection({});
}

void selectAllText(DocumentHost &host)
{
    if (TextBox *box = activeTextBox(host))
        box->select(0, box->textLength());
}

void insertTimeDate(frmNotePad &document)
{
    document.Text1->replaceSelection(generalDate(document.state().clock().now(), QLocale::system()));
}
