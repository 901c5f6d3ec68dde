// z80tasm -l: the listing of the repository's sample program shows, line by
// line, the very bytes the program file of the same source holds, at the
// addresses they run from.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

class tst_Listing : public QObject {
    Q_OBJECT

private slots:
    void sampleListingMatchesItsProgramFile()
    {
        QTemporaryDir dir;
        const QString samples = QStringLiteral(QUILLON_SAMPLES_DIR);
        const QString listing = dir.filePath("checker.lst");
        const QString program = dir.filePath("checker.82p");
        QProcess z80tasm;
        z80tasm.start(qEnvironmentVariable("QUILLON_EXEC_DIR") + QStringLiteral("/z80tasm"),
                      {QStringLiteral("-I"), samples, QStringLiteral("-I"), qEnvironmentVariable("QUILLON_EXEC_DIR"),
                       QStringLiteral("-o"), program, QStringLiteral("-l"), listing,
                       samples + QStringLiteral("/checker.asm")});
        QVERIFY(z80tasm.waitForFinished(30000));
        QCOMPARE(z80tasm.exitCode(), 0);

        QFile programFile(program);
        QVERIFY(programFile.open(QIODevice::ReadOnly));
        const QByteArray file = programFile.readAll();
        // The program's data: its length word, D5 00 11, then the image.
        const int length = quint8(file[70]) | quint8(file[71]) << 8;
        QVERIFY(file.mid(72, 3) == QByteArray("\xD5\x00\x11", 3));
        const QByteArray image = file.mid(75, length - 3);

        QFile listingFile(listing);
        QVERIFY(listingFile.open(QIODevice::ReadOnly | QIODevice::Text));
        // A row: line number (blank on a continuation), address, up to four bytes.
        static const QRegularExpression row(
            QStringLiteral("^(\\d{4}|    ) {3}([0-9A-F]{4})(?:  ((?:[0-9A-F]{2}(?: |$)){0,4}))?"));
        std::map<int, quint8> listed;
        int rows = 0;
        QStringList markers;
        while (!listingFile.atEnd()) {
            const QString line = QString::fromLatin1(listingFile.readLine());
            // The include's lines are framed by lines naming it.
            if (line.startsWith(QLatin1String(";;; "))) {
                markers << line.trimmed();
                continue;
            }
            const QRegularExpressionMatch m = row.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            ++rows;
            int address = m.captured(2).toInt(nullptr, 16);
            for (const QString &byte : m.captured(3).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                listed[address++] = quint8(byte.toInt(nullptr, 16));
        }
        QVERIFY(rows > 40);
        QCOMPARE(markers, QStringList({QStringLiteral(";;; begin crash82.inc"), QStringLiteral(";;; end crash82.inc"),
                                       QStringLiteral(";;; begin sample.inc"), QStringLiteral(";;; end sample.inc")}));
        QVERIFY(!listed.empty());
        QCOMPARE(listed.begin()->first, 0x9104);
        QByteArray fromListing;
        for (const auto &[address, byte] : listed) {
            QCOMPARE(address, 0x9104 + int(fromListing.size())); // no gaps
            fromListing.append(char(byte));
        }
        QCOMPARE(fromListing.toHex(' '), image.toHex(' '));
    }
};

QTEST_APPLESS_MAIN(tst_Listing)
#include "tst_listing.moc"
