#pragma once

#include "testeditor.h"

#include "debug/debugsession.h"
#include "debug/ti82window.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

// A program with its own exec/ holding the real batch, assembler and
// crash82.inc, and a work folder for the test's sources.
class DebugFixture {
public:
    DebugFixture()
    {
        QDir().mkpath(t.path(QStringLiteral("exec")));
        QDir().mkpath(t.path(QStringLiteral("work")));
    }

    TestEditor t;

    // Copies the built crasm.bat, z80tasm and crash82.inc into exec/.
    void installBatch()
    {
        const QString built = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY2(!built.isEmpty(), "QUILLON_EXEC_DIR is not set (run through CTest)");
        for (const QString &name :
             {QStringLiteral("crasm.bat"), QStringLiteral("z80tasm"), QStringLiteral("crash82.inc")}) {
            const QString from = built + QLatin1Char('/') + name;
            const QString to = t.path(QStringLiteral("exec/") + name);
            QVERIFY2(QFile::copy(from, to), qPrintable(from));
            QVERIFY(QFile::setPermissions(to, QFile::permissions(from)));
        }
    }

    frmNotePad *open(const QString &name, const QByteArray &text)
    {
        const QString path = t.path(QStringLiteral("work/") + name);
        writeFile(path, text);
        return loadDocument(t.mdi(), path);
    }

    DebugSession &session() { return t.mdi().debugger(); }
    QString title() { return session().window()->windowTitle(); }
};

// The line (from 0) of text that contains marker.
inline qint64 lineOf(const QByteArray &text, const QByteArray &marker)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? -1 : text.left(at).count('\n');
}
