#pragma once

#include "testeditor.h"

#include "documents/frmnotepad.h"
#include "files/documentfiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

// A program whose folder holds its own exec/ (so no test writes into the
// real build's), with either the real batch and assembler copied from the
// build or a fake batch the test writes, and a work folder for the user's
// sources apart from it.
class BuildFixture {
public:
    BuildFixture()
    {
        QDir().mkpath(execPath());
        QDir().mkpath(workPath());
    }

    TestEditor t;

    QString execPath(const QString &name = QString()) const
    {
        return name.isEmpty() ? t.path(QStringLiteral("exec")) : t.path(QStringLiteral("exec/") + name);
    }
    QString workPath(const QString &name = QString()) const
    {
        return name.isEmpty() ? t.path(QStringLiteral("work")) : t.path(QStringLiteral("work/") + name);
    }

    // Copies the built crasm.bat and z80tasm into this program's exec/.
    void installRealBatch()
    {
        const QString built = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY2(!built.isEmpty(), "QUILLON_EXEC_DIR is not set (run through CTest)");
        for (const QString &name : {QStringLiteral("crasm.bat"), QStringLiteral("z80tasm")}) {
            const QString from = built + QLatin1Char('/') + name;
            QVERIFY2(QFile::copy(from, execPath(name)), qPrintable(from));
            QVERIFY(QFile::setPermissions(execPath(name), QFile::permissions(from)));
        }
    }

    // Writes exec/crasm.bat, runnable: a shell script with body, or body
    // itself when it names its own interpreter.
    void installFakeBatch(const QByteArray &body)
    {
        writeFile(execPath(QStringLiteral("crasm.bat")), body.startsWith("#!") ? body : "#!/bin/sh\n" + body);
        QVERIFY(QFile::setPermissions(execPath(QStringLiteral("crasm.bat")),
                                      QFile::permissions(execPath(QStringLiteral("crasm.bat"))) | QFileDevice::ExeOwner
                                          | QFileDevice::ExeUser));
    }

    // Writes text to the work folder under name and opens it as a document.
    frmNotePad *open(const QString &name, const QByteArray &text)
    {
        writeFile(workPath(name), text);
        return loadDocument(t.mdi(), workPath(name));
    }
};
