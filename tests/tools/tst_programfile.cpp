// The .82p packer, checked byte for byte against the worked example and read
// back by an independent reader, Debian's libtifiles.

#include "pack/atomicfile.h"
#include "pack/programfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The libtifiles headers are C and use `restrict`, which C++ spells differently.
#define restrict __restrict
extern "C" {
#include <tifiles.h>
}
#undef restrict

namespace {

// Builds the whole file in memory, then hands it to writeFileAtomically and returns that call's
// result, with error filled on failure.
bool writeProgramFile(const QString &path, const std::vector<uint8_t> &program, const std::string &name,
                      std::string &error)
{
    const std::vector<uint8_t> file = ti82::buildProgramFile(program, name);
    return ti82::writeFileAtomically(QFile::encodeName(path).toStdString(), file.data(), file.size(), error);
}

// Copies a byte vector into a QByteArray so results can be compared and printed as hex.
QByteArray bytesOf(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

} // namespace

class tst_ProgramFile : public QObject {
    Q_OBJECT

private slots:
    // libtifiles is set up once before the first test and released after the last; the read-back
    // tests depend on it.
    void initTestCase() { tifiles_library_init(); }

    void cleanupTestCase() { tifiles_library_exit(); }

    void workedExample()
    {
        const std::vector<uint8_t> file = ti82::buildProgramFile({0xC9, 0x00, 0x01}, "DEMO");
        const QByteArray bytes(reinterpret_cast<const char *>(file.data()), int(file.size()));
        // The header is 53 bytes: this 11-byte signature plus the comment padded with zeros to 42.
        QByteArray expected = QByteArray::fromHex("2A2A544938322A2A 1A0A00");
        expected += QByteArray("Quillon 82").leftJustified(42, '\0');
        // After the header, 1400 is 20, the count of bytes from 0B00 through the image C9 00 01.
        // Both 0500 words are 5, the length word 0300 plus the three image bytes. 0C02 is 0x020C =
        // 524, the sum of those 20 bytes. In all, 53 + 24 = 77.
        expected += QByteArray::fromHex("1400 0B00 0500 05 44454D4F00000000 0500 0300 C90001 0C02");
        QCOMPARE(bytes.size(), 77);
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    }

    void crashWorkedExample()
    {
        std::string name, error;
        // programName must succeed first; its result, the mark followed by the name, is what
        // buildProgramFile stores.
        QVERIFY2(ti82::crash::programName("DEMO", name, error), error.c_str());
        const QByteArray bytes = bytesOf(ti82::crash::buildProgramFile({0xC9, 0x00, 0x01}, name));
        QByteArray expected = QByteArray::fromHex("2A2A544938322A2A 1A0A00");
        expected += QByteArray("Quillon 82").leftJustified(42, '\0');
        // Compared with the plain file, the type is 06, the name is the mark then Demo, and D5 00
        // 11 comes before the image. 0600 counts those six bytes, 0800 adds the length word, 1700
        // is 23, and 3804 is 0x0438 = 1080, the sum of those 23 bytes.
        expected += QByteArray::fromHex("1700 0B00 0800 06 DC44656D6F000000 0800 0600 D50011C90001 3804");
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    }

    void crashName_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QByteArray>("name"); // hex, empty: refused
        QTest::newRow("the guide's TUNNEL") << "TUNNEL" << QByteArray("dc54756e6e656c");
        QTest::newRow("the guide's DISPCHAR") << "DISPCHAR" << QByteArray("dc44697370636861");
        QTest::newRow("one letter") << "x" << QByteArray("dc58");
        QTest::newRow("seven letters") << "abcdefg" << QByteArray("dc41626364656667");
        // Eight and nine letters come out like seven: the name stops at eight bytes, the mark
        // included.
        QTest::newRow("eight letters") << "ABCDEFGH" << QByteArray("dc41626364656667");
        QTest::newRow("nine letters") << "abcdefghi" << QByteArray("dc41626364656667");
        QTest::newRow("digits") << "ship2" << QByteArray("dc5368697032");
        QTest::newRow("digit first") << "2048" << QByteArray("dc32303438");
        QTest::newRow("mixed case") << "tUnNeL" << QByteArray("dc54756e6e656c");
        // DOS upper-cases the name, CRPRGM82 keeps the first character and
        // lower-cases A-Z after it; every other character DOS allows is kept.
        QTest::newRow("DOS characters kept") << "my_game-2" << QByteArray("dc4d795f67616d65");
        QTest::newRow("a_bu") << "a_bu" << QByteArray("dc415f6275");
        QTest::newRow("x-1") << "x-1" << QByteArray("dc582d31");
        QTest::newRow("tunnel") << "tunnel" << QByteArray("dc54756e6e656c");
        QTest::newRow("123") << "123" << QByteArray("dc313233");
        QTest::newRow("$$") << "$$" << QByteArray("dc2424");
        QTest::newRow("punctuation first") << "_-~" << QByteArray("dc5f2d7e");
        // What no DOS name can hold is left out.
        QTest::newRow("a blank") << "my prog" << QByteArray("dc4d7970726f67");
        QTest::newRow("+") << "a+b" << QByteArray("dc4162");
        QTest::newRow(".") << "a.b" << QByteArray("dc4162");
        QTest::newRow("; = [ ] ,") << "a;=[],b" << QByteArray("dc4162");
        QTest::newRow("* ? \" : < > | \\") << "a*?\":<>|\\b" << QByteArray("dc4162");
        // Both accented letters are dropped, so only one byte is left after the mark.
        QTest::newRow("non-ASCII") << QString::fromUtf8("\xc3\xa9t\xc3\xa9") << QByteArray("dc54");
        // When nothing survives, or the base is empty, programName refuses.
        QTest::newRow("nothing left") << " .?* " << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void crashName()
    {
        QFETCH(QString, base);
        QFETCH(QByteArray, name);
        std::string made, error;
        const bool ok = ti82::crash::programName(base.toStdString(), made, error);
        // A refusal must leave made empty and must mention DOS file names in its error text.
        if (name.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY(made.empty());
            QVERIFY2(QString::fromStdString(error).contains("DOS file name"), error.c_str());
            return;
        }
        QVERIFY2(ok, error.c_str());
        QCOMPARE(QByteArray::fromStdString(made).toHex(), name);
    }

    // image + name length (the mark counted) + 10 may reach 27705, not pass it.
    void crashSizeRule()
    {
        // Here the name is the mark plus Demo, five bytes. 27690 + 5 + 10 = 27705 fits exactly,
        // and 27691 does not. With Dispcha the name is eight bytes, so the limit falls at 27687.
        QVERIFY(ti82::crash::fitsInMemory(27690, "\xDC"
                                                 "Demo"));
        QVERIFY(!ti82::crash::fitsInMemory(27691, "\xDC"
                                                  "Demo"));
        QVERIFY(ti82::crash::fitsInMemory(27687, "\xDC"
                                                 "Dispcha"));
        QVERIFY(!ti82::crash::fitsInMemory(27688, "\xDC"
                                                  "Dispcha"));
    }

    void crashFilesReadBackByLibtifiles_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << 0 << "e";
        QTest::newRow("worked example") << 3 << "DEMO";
        QTest::newRow("nine letters, 1000 bytes") << 1000 << "abcdefghi";
        // 27690 with demo, which becomes the mark plus Demo, is the largest image the size rule
        // admits.
        QTest::newRow("at CrASH's limit") << 27690 << "demo";
    }

    void crashFilesReadBackByLibtifiles()
    {
        QFETCH(int, size);
        QFETCH(QString, base);
        std::vector<uint8_t> image(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            image[size_t(i)] = uint8_t(i * 37 + 11);
        std::string name, error;
        QVERIFY2(ti82::crash::programName(base.toStdString(), name, error), error.c_str());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(base + ".82p");
        const std::vector<uint8_t> file = ti82::crash::buildProgramFile(image, name);
        QVERIFY2(ti82::writeFileAtomically(QFile::encodeName(path).toStdString(), file.data(), file.size(), error),
                 error.c_str());

        // The content is allocated before reading, and the scope guard frees it on every return
        // after the read, including a failed QCOMPARE.
        FileContent *content = tifiles_content_create_regular(CALC_TI82);
        QVERIFY(content);
        const int rc = tifiles_file_read_regular(QFile::encodeName(path).constData(), content);
        auto cleanup = qScopeGuard([content] { tifiles_content_delete_regular(content); });
        QCOMPARE(rc, 0);
        QCOMPARE(content->num_entries, 1u);
        // The checksum stored in the file must agree with the checksum libtifiles reports.
        QCOMPARE(content->stored_checksum, content->checksum);
        const VarEntry *entry = content->entries[0];
        QCOMPARE(QByteArray(entry->name).toHex(), QByteArray::fromStdString(name).toHex());
        QCOMPARE(int(entry->type), 0x06);
        // The entry holds the length word, D5 00 11 and the image. For the three-byte example that
        // is size 8 and length word 6, the 0800 and 0600 of the worked file.
        QCOMPARE(int(entry->size), size + 5);
        QCOMPARE(int(entry->data[0] | entry->data[1] << 8), size + 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(entry->data) + 2, size + 3),
                 QByteArray::fromHex("D50011") + bytesOf(image));
    }

    void readBackByLibtifiles_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << 0 << "EMPTY";
        QTest::newRow("one byte") << 1 << "A";
        QTest::newRow("three bytes") << 3 << "DEMO";
        QTest::newRow("255 bytes") << 255 << "PROG255";
        QTest::newRow("1000 bytes, eight-letter name") << 1000 << "ABCDEFGH";
    }

    void readBackByLibtifiles()
    {
        QFETCH(int, size);
        QFETCH(QString, name);
        std::vector<uint8_t> program(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            program[size_t(i)] = uint8_t(i * 37 + 11); // every byte value, high checksum bytes
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // libtifiles takes the calculator model from the extension.
        const QString path = dir.filePath(name.toLower() + ".82p");
        std::string error;
        QVERIFY2(writeProgramFile(path, program, name.toStdString(), error), error.c_str());

        FileContent *content = tifiles_content_create_regular(CALC_TI82);
        QVERIFY(content);
        const int rc = tifiles_file_read_regular(QFile::encodeName(path).constData(), content);
        auto cleanup = qScopeGuard([content] { tifiles_content_delete_regular(content); });
        QCOMPARE(rc, 0);
        QCOMPARE(content->model, CALC_TI82);
        QCOMPARE(content->num_entries, 1u);
        QCOMPARE(content->stored_checksum, content->checksum);
        // The header comment reads back without its zero padding.
        QCOMPARE(QByteArray(content->comment), QByteArray("Quillon 82"));
        const VarEntry *entry = content->entries[0];
        QCOMPARE(QByteArray(entry->name), name.toLatin1());
        QCOMPARE(int(entry->type), 0x05);
        // The variable's data starts with the program's own length word.
        QCOMPARE(int(entry->size), size + 2);
        // For the three-byte example this is the 0300 word, with an entry size of 5.
        QCOMPARE(int(entry->data[0] | entry->data[1] << 8), size);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(entry->data) + 2, size),
                 QByteArray(reinterpret_cast<const char *>(program.data()), size));
    }

    void programName_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name"); // empty: refused
        QTest::newRow("upper-cased") << "demo"
                                     << "DEMO";
        // Blanks and punctuation are removed, not replaced, before the cut to eight letters.
        QTest::newRow("letters and digits only") << "my prog-1_x"
                                                 << "MYPROG1X";
        QTest::newRow("at most 8") << "averylongname"
                                   << "AVERYLON";
        // A leading digit gets a P prefix, and the prefix counts toward the eight, so 123456789
        // keeps only seven digits.
        QTest::newRow("digit first gets P") << "2048"
                                            << "P2048";
        QTest::newRow("digit first, long") << "123456789"
                                           << "P1234567";
        QTest::newRow("leading punctuation dropped") << "_-x1"
                                                     << "X1";
        QTest::newRow("non-ASCII dropped") << QString::fromUtf8("\xC3\xBC"
                                                                "ber")
                                           << "BER";
        QTest::newRow("nothing usable") << "_-;"
                                        << "";
    }

    void programName()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        std::string made, error;
        // The base is passed as UTF-8 bytes, so a non-ASCII letter arrives as bytes outside ASCII,
        // and these are dropped.
        const bool ok = ti82::programNameFromBase(base.toUtf8().toStdString(), made, error);
        // A refusal only has to give some error text; its wording is not checked here.
        if (name.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY(!error.empty());
        } else {
            QVERIFY2(ok, error.c_str());
            QCOMPARE(QString::fromStdString(made), name);
        }
    }

    void writeReplacesTheOldFileWhole()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("p.82p");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A 5000-byte old file must not leave a tail behind the new, shorter one.
        old.write(QByteArray(5000, 'x'));
        old.close();
        std::string error;
        QVERIFY2(writeProgramFile(path, {0xC9}, "P", error), error.c_str());
        // 75 bytes: the 77 of the worked example less two image bytes.
        QCOMPARE(QFileInfo(path).size(), qint64(75));
        // Hidden is included so that a dot-named temporary file left beside the target would also
        // show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.82p"});
    }

    void failedWriteLeavesNoTemporaryFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder where the file should go: the rename over it must fail.
        QVERIFY(QDir(dir.path()).mkdir("p.82p"));
        std::string error;
        // The write must report failure with a reason.
        QVERIFY(!writeProgramFile(dir.filePath("p.82p"), {0xC9}, "P", error));
        QVERIFY2(!error.empty(), "no reason given");
        // Only the folder remains, so no temporary file was left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"p.82p"});
        QVERIFY(!writeProgramFile(dir.filePath("missing/p.82p"), {0xC9}, "P", error));
        // The error carries the system's text for a missing file.
        QVERIFY(QString::fromStdString(error).contains("No such file"));
    }
};

QTEST_GUILESS_MAIN(tst_ProgramFile)
#include "tst_programfile.moc"
