// The assembler's cases as data: every .asm file in asmcases/ is one row. Its
// comment lines say what it must give:
//   ; bytes: 3E 05 C9        the image, in hex (several lines are joined)
//   ; warning: LINE: TEXT    a warning on LINE whose message starts with TEXT,
//                            in order; without one, there must be none
//   ; error: LINE: TEXT      the first error is on LINE and its message holds
//                            TEXT; no error is reported twice
//   ; options: -i            labels ignore case, as TASM's -i
// Adding a case is adding a file; other files there are its includes.

#include "asm/assembler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

struct Expectation {
    QByteArray source;
    bool ignoreCase = false;
    bool hasBytes = false;
    QByteArray bytes; // hex, upper case, blank-separated
    QStringList warnings;
    int errorLine = 0;
    QString error;
};

// Reads the expectations out of the case's comment lines.
bool readCase(const QString &path, Expectation &e, QString &why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    e.source = file.readAll();
    QStringList bytes;
    for (const QByteArray &rawLine : e.source.split('\n')) {
        const QString line = QString::fromLatin1(rawLine).trimmed();
        if (!line.startsWith(QLatin1String("; ")))
            continue;
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString key = line.mid(2, colon - 2);
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("bytes")) {
            e.hasBytes = true;
            if (!value.isEmpty())
                bytes << value;
        } else if (key == QLatin1String("warning")) {
            e.warnings << value;
        } else if (key == QLatin1String("options")) {
            for (const QString &option : value.split(' ', Qt::SkipEmptyParts)) {
                if (option != QLatin1String("-i")) {
                    why = "unknown option " + option;
                    return false;
                }
                e.ignoreCase = true;
            }
        } else if (key == QLatin1String("error")) {
            const int at = value.indexOf(QLatin1String(": "));
            bool ok = false;
            e.errorLine = at > 0 ? value.left(at).toInt(&ok) : 0;
            if (!ok) {
                why = "an error line needs `; error: LINE: TEXT`";
                return false;
            }
            e.error = value.mid(at + 2);
        }
    }
    e.bytes = bytes.join(' ').toUpper().toLatin1();
    if (e.hasBytes == !e.error.isEmpty()) {
        why = "a case gives either its bytes or its error";
        return false;
    }
    return true;
}

QString diagnosticsOf(const std::vector<z80asm::Diagnostic> &list)
{
    QStringList lines;
    for (const z80asm::Diagnostic &d : list)
        lines << QStringLiteral("%1 line %2: %3%4")
                     .arg(QString::fromStdString(d.file))
                     .arg(d.line)
                     .arg(d.warning ? "warning: " : "")
                     .arg(QString::fromStdString(d.message));
    return lines.join('\n');
}

} // namespace

class tst_AsmCases : public QObject {
    Q_OBJECT

private slots:
    void asmCase_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(QUILLON_ASMCASES_DIR));
        const QStringList cases = dir.entryList({QStringLiteral("*.asm")}, QDir::Files, QDir::Name);
        QVERIFY2(cases.size() > 100, qPrintable(dir.path()));
        for (const QString &name : cases)
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }

    void asmCase()
    {
        QFETCH(QString, path);
        Expectation e;
        QString why;
        QVERIFY2(readCase(path, e, why), qPrintable(path + ": " + why));
        const std::string name = QFileInfo(path).fileName().toStdString();
        z80asm::Assembler assembler({QFileInfo(path).path().toStdString()},
                                    e.ignoreCase ? z80asm::Assembler::LabelCase::IgnoreCase
                                                 : z80asm::Assembler::LabelCase::Sensitive);
        const z80asm::AssemblyResult r = assembler.assembleFile(path.toStdString(), name);

        if (!e.error.isEmpty()) {
            QVERIFY2(!r.ok(), "assembled without a problem");
            const z80asm::Diagnostic &first = r.errors.front();
            QCOMPARE(first.file, name);
            QCOMPARE(first.line, e.errorLine);
            QVERIFY2(QString::fromStdString(first.message).contains(e.error), qPrintable(diagnosticsOf(r.errors)));
            QStringList all = diagnosticsOf(r.errors).split('\n');
            QVERIFY2(all.removeDuplicates() == 0, qPrintable("reported twice:\n" + diagnosticsOf(r.errors)));
            return;
        }
        QVERIFY2(r.ok(), qPrintable(diagnosticsOf(r.diagnostics)));
        const QByteArray image(reinterpret_cast<const char *>(r.image.data()), int(r.image.size()));
        QCOMPARE(image.toHex(' ').toUpper(), e.bytes);
        QStringList given;
        for (const z80asm::Diagnostic &d : r.diagnostics)
            given << QStringLiteral("%1: %2").arg(d.line).arg(QString::fromStdString(d.message));
        QVERIFY2(given.size() == e.warnings.size(), qPrintable(given.join('\n')));
        for (int i = 0; i < e.warnings.size(); ++i)
            QVERIFY2(given[i].startsWith(e.warnings[i]), qPrintable(given.join('\n')));
    }
};

QTEST_GUILESS_MAIN(tst_AsmCases)
#include "tst_asmcases.moc"
