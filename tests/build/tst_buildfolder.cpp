#include "testeditor.h"

#include "build/buildcommands.h"
#include "build/buildfolder.h"
#include "documents/frmnotepad.h"
#include "files/documentfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr QFileDevice::Permissions Runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther;

// An installed program: bin/ without exec/, the batch's folder where the
// installation puts it relative to bin/, and the user's data folder apart.
struct Installation {
    QTemporaryDir root;
    QString bin = root.filePath("usr/bin");
    QString batch = QDir::cleanPath(bin + '/' + BuildFolder::installedBatchFolder());
    QString user = root.filePath("home/.local/share/quillon82");

    Installation()
    {
        QDir().mkpath(bin);
        QDir().mkpath(batch + "/lib");
        install("crasm.bat", "#!/bin/sh\necho batch 1\n", true);
        install("z80tasm", "assembler 1", true);
        install("lib/defs.inc", "ORIGIN .equ 9104h\n", false);
    }

    void install(const QString &name, const QByteArray &bytes, bool runnable)
    {
        writeFile(batch + '/' + name, bytes);
        if (runnable)
            QVERIFY(QFile::setPermissions(batch + '/' + name, Runnable));
    }
};

QString prepared(BuildFolder &folder)
{
    QString problem;
    const QString path = folder.prepare(&problem);
    if (path.isEmpty())
        qWarning("%s", qPrintable(problem));
    return path;
}

} // namespace

// Where the build commands build: exec/ beside the program where it can be
// written, otherwise a copy of the installed batch's folder of each running
// editor's own in the user's data folder.
class tst_BuildFolder : public QObject {
    Q_OBJECT

private slots:
    void writableExecBesideTheProgramIsUsed()
    {
        Installation i;
        QDir().mkpath(i.bin + "/exec");
        BuildFolder folder(i.bin, i.user);
        QCOMPARE(prepared(folder), i.bin + "/exec");
        QVERIFY(!QFileInfo::exists(i.user));
    }

    // One editor at a time builds in a writable exec/ beside the program;
    // another one run meanwhile builds in a copy of it of its own.
    void aWritableExecIsUsedByOneEditorAtATime()
    {
        Installation i;
        const QString exec = i.bin + "/exec";
        QDir().mkpath(exec);
        writeFile(exec + "/crasm.bat", "#!/bin/sh\necho beside\n");
        QVERIFY(QFile::setPermissions(exec + "/crasm.bat", Runnable));

        auto first = std::make_unique<BuildFolder>(i.bin, i.user);
        BuildFolder second(i.bin, i.user);
        QCOMPARE(prepared(*first), exec);
        QCOMPARE(prepared(second), i.user + "/build-1");
        QCOMPARE(readFile(i.user + "/build-1/crasm.bat"), readFile(exec + "/crasm.bat"));
        QVERIFY(!QFileInfo::exists(i.user + "/build-1/lib/defs.inc"));
        QCOMPARE(prepared(*first), exec);

        // The next editor gets exec/ once the first has ended; the second
        // stays with the copy that holds its sources.
        first.reset();
        BuildFolder third(i.bin, i.user);
        QCOMPARE(prepared(third), exec);
        QCOMPARE(prepared(second), i.user + "/build-1");
    }

    void withoutAnyBatchTheMissingExecIsReported()
    {
        QTemporaryDir root;
        BuildFolder folder(root.filePath("bin"), root.filePath("user"));
        QCOMPARE(prepared(folder), root.filePath("bin") + "/exec");
        QVERIFY(!QFileInfo::exists(root.filePath("user")));
    }

    void aCopyIsMadeOnFirstUse()
    {
        Installation i;
        BuildFolder folder(i.bin, i.user);
        QVERIFY(!QFileInfo::exists(i.user));
        const QString copy = prepared(folder);
        QCOMPARE(copy, i.user + "/build-1");
        for (const QString name : {"crasm.bat", "z80tasm", "lib/defs.inc"})
            QCOMPARE(readFile(copy + '/' + name), readFile(i.batch + '/' + name));
        QVERIFY(QFileInfo(copy + "/crasm.bat").isExecutable());
        QVERIFY(QFileInfo(copy + "/z80tasm").isExecutable());
        QVERIFY(!QFileInfo(copy + "/lib/defs.inc").isExecutable());
        // No other user may look into, or write into, the sources built there.
        QCOMPARE(
            QFile::permissions(i.user)
                & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
            QFileDevice::Permissions());
    }

    void theCopyIsKeptWhileTheInstalledBatchIsTheSame()
    {
        Installation i;
        const QString copy = [&] {
            BuildFolder first(i.bin, i.user);
            return prepared(first);
        }();
        // What builds leave there stays.
        writeFile(copy + "/DEMO.ASM", "user's source");
        const QDateTime copied = QFileInfo(copy + "/crasm.bat").lastModified();

        BuildFolder later(i.bin, i.user);
        QCOMPARE(prepared(later), copy);
        QCOMPARE(prepared(later), copy);
        QCOMPARE(readFile(copy + "/DEMO.ASM"), QByteArray("user's source"));
        QCOMPARE(readFile(copy + "/crasm.bat"), readFile(i.batch + "/crasm.bat"));
        QCOMPARE(QFileInfo(copy + "/crasm.bat").lastModified(), copied);
    }

    // A copied file changed behind the editor's back, even to one of the
    // same size, is copied again before the next build.
    void aChangedCopiedFileIsRenewed_data()
    {
        QTest::addColumn<QByteArray>("changed");
        QTest::newRow("same size") << QByteArray("#!/bin/sh\necho batch X\n");
        QTest::newRow("shorter") << QByteArray("#!/bin/sh\n");
    }

    void aChangedCopiedFileIsRenewed()
    {
        QFETCH(QByteArray, changed);
        Installation i;
        BuildFolder folder(i.bin, i.user);
        const QString copy = prepared(folder);
        writeFile(copy + "/crasm.bat", changed);
        QCOMPARE(prepared(folder), copy);
        QCOMPARE(readFile(copy + "/crasm.bat"), readFile(i.batch + "/crasm.bat"));
        QVERIFY(QFileInfo(copy + "/crasm.bat").isExecutable());
    }

    void theCopyIsRenewedWhenTheInstalledBatchChanges_data()
    {
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("an upgrade") << true;
        QTest::newRow("a copied file went missing") << false;
    }

    void theCopyIsRenewedWhenTheInstalledBatchChanges()
    {
        QFETCH(bool, upgrade);
        Installation i;
        BuildFolder folder(i.bin, i.user);
        const QString copy = prepared(folder);
        writeFile(copy + "/DEMO.ASM", "user's source");
        if (upgrade) {
            i.install("crasm.bat", "#!/bin/sh\necho batch 2\n", true);
            QVERIFY(QFile::remove(i.batch + "/lib/defs.inc"));
            i.install("crash82.inc", "new include", false);
        } else {
            QVERIFY(QFile::remove(copy + "/z80tasm"));
        }

        // The same running editor notices at its next build.
        QCOMPARE(prepared(folder), copy);
        for (const QString name : {"crasm.bat", "z80tasm"})
            QCOMPARE(readFile(copy + '/' + name), readFile(i.batch + '/' + name));
        QVERIFY(QFileInfo(copy + "/z80tasm").isExecutable());
        QCOMPARE(QFileInfo::exists(copy + "/lib/defs.inc"), !upgrade);
        QCOMPARE(QFileInfo::exists(copy + "/crash82.inc"), upgrade);
        QCOMPARE(readFile(copy + "/DEMO.ASM"), QByteArray("user's source"));
    }

    // Where the editor looks for the includes that ship with the batch: the
    // installed files until a build made the copy, then the copy, whose
    // leftover sources of earlier builds never count.
    void shippedIncludesAreThoseOfTheInstalledBatch()
    {
        Installation i;
        BuildFolder folder(i.bin, i.user);
        const QStringList shipped{"crasm.bat", "lib/defs.inc", "z80tasm"};
        QCOMPARE(folder.includeFolder(), i.batch);
        QStringList names = folder.shippedNames();
        names.sort();
        QCOMPARE(names, shipped);
        QVERIFY(!QFileInfo::exists(i.user)); // looking makes nothing

        const QString copy = prepared(folder);
        writeFile(copy + "/util.inc", "a source an earlier build left");
        QCOMPARE(folder.includeFolder(), copy);
        names = folder.shippedNames();
        names.sort();
        QCOMPARE(names, shipped);
    }

    void runningEditorsBuildInFoldersOfTheirOwn()
    {
        Installation i;
        auto first = std::make_unique<BuildFolder>(i.bin, i.user);
        BuildFolder second(i.bin, i.user);
        QCOMPARE(prepared(*first), i.user + "/build-1");
        QCOMPARE(prepared(second), i.user + "/build-2");
        QCOMPARE(prepared(*first), i.user + "/build-1");

        // An editor that ended gives its folder to the next one.
        first.reset();
        BuildFolder third(i.bin, i.user);
        QCOMPARE(prepared(third), i.user + "/build-1");
    }

    void theFolderOfAnEditorThatDiedIsTakenOver()
    {
        Installation i;
        QDir().mkpath(i.user);
        // The lock of a process that is gone: no process has the largest pid.
        writeFile(i.user + "/build-1.lock", "4194304\nquillon82\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        BuildFolder folder(i.bin, i.user);
        QCOMPARE(prepared(folder), i.user + "/build-1");
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        Installation i;
        writeFile(i.root.filePath("file"), "not a folder");
        BuildFolder folder(i.bin, i.root.filePath("file/quillon82"));
        QString problem;
        QCOMPARE(folder.prepare(&problem), QString());
        QCOMPARE(problem, "The build folder " + i.root.filePath("file/quillon82")
                              + " cannot be made:\nCan't create the folder.");
    }

    // F2 in an installed program: the real batch runs in the user's copy,
    // the editor's working folder stays as it was, and the program file
    // lands beside the source.
    void anInstalledProgramBuildsInTheUsersCopy()
    {
        Installation i;
        const QString built = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY2(!built.isEmpty(), "QUILLON_EXEC_DIR is not set (run through CTest)");
        for (const QString name : {"crasm.bat", "z80tasm"}) {
            QFile::remove(i.batch + '/' + name);
            QVERIFY(QFile::copy(built + '/' + name, i.batch + '/' + name));
        }
        TestEditor::Options options;
        options.programFolder = i.bin;
        options.userFolder = i.user;
        TestEditor t(options);
        const QString source = t.path("demo.asm");
        writeFile(source, "#include \"defs.inc\"\n .org ORIGIN\n ld a,5\n ret\n");
        writeFile(t.path("defs.inc"), "ORIGIN .equ 9104h\n");
        frmNotePad *document = loadDocument(t.mdi(), source);
        QVERIFY(document);
        const QString workingFolder = QDir::currentPath();

        compileSave(*document);

        QCOMPARE(t.dialogs().messages().size(), 0);
        QVERIFY(readFile(t.path("demo.82p")).startsWith("**TI82**"));
        QCOMPARE(QDir::currentPath(), workingFolder);
        QCOMPARE(readFile(i.user + "/build-1/demo.asm"), readFile(source));
        QVERIFY(!QFileInfo::exists(i.batch + "/demo.asm"));
    }

    // Compile Without Saving asks first: No makes no folder and copies nothing.
    void compileWithoutSavingAsksBeforeTheFolderIsMade()
    {
        Installation i;
        TestEditor::Options options;
        options.programFolder = i.bin;
        options.userFolder = i.user;
        TestEditor t(options);
        writeFile(t.path("demo.asm"), " ret\n");
        frmNotePad *document = loadDocument(t.mdi(), t.path("demo.asm"));
        QVERIFY(document);

        t.dialogs().answerMessage(MessageAnswer::No);
        compileWithoutSaving(*document);

        QCOMPARE(t.dialogs().messages().size(), 1);
        QCOMPARE(t.dialogs().messages().constFirst().title, QStringLiteral("No save!"));
        QVERIFY(!QFileInfo::exists(i.user));
    }
};

QTEST_MAIN(tst_BuildFolder)
#include "tst_buildfolder.moc"
