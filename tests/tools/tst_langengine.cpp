/*
 * Exercises the z80lang analysis engine through QtTest. A defs.inc is written to a temporary
 * folder, and one shared Analysis of a small program is built once; the tests then query it for
 * diagnostics, hover, completion, references, definition, rename, inactive regions and symbols,
 * each row giving a zero-based line and column in the program or the include. Other tests build
 * their own Analysis from short texts and extra files in the same folder, to check errors inside
 * includes, self-inclusion and includes that are not regular files. The last test drives the free
 * functions that list the sources in a folder and the programs that include a given file.
 */
#include "lang/analysis.h"
#include "lang/includers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace z80lang;

namespace {

const char *const Include = "; Where the score is kept\n"
                            "SCORE   .equ 8100h\n"
                            "LIVES   = 3             ; lives at the start\n"
                            "#define TWICE(x) x+x\n"
                            "helper: ld a,LIVES\n"
                            "        ret\n"
                            "COUNT   .set 2\n"
                            "#define FAST\n";

const char *const Program = "#include \"crash82.inc\"\n"   // 0
                            "#include \"defs.inc\"\n"      // 1
                            "        .db \"Demo\",0\n"     // 2
                            "start:  ld hl,GRAPH_MEM\n"    // 3
                            "        ld (SCORE),a\n"       // 4
                            "        ld a,TWICE(2)\n"      // 5
                            "        call helper\n"        // 6
                            "        .module game\n"       // 7
                            "_loop:  djnz _loop\n"         // 8
                            "        jr z,start\n"         // 9
                            "#ifdef DEBUG\n"               // 10
                            "        ld a,missing\n"       // 11
                            "#endif\n"                     // 12
                            "title:  .db \"Hi!\",0\n"      // 13
                            "unused: nop\n"                // 14
                            "        ROM_CALL(CLEARLCD)\n" // 15
                            "        ld b,nowhere\n"       // 16
                            "        ld hl,title\n";       // 17

} // namespace

// The engine on a small program with an include, a macro, a local label and
// an #ifdef, next to the shipped crash82.inc.
class tst_langengine : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs initTestCase first, then the other slots in declaration order; each slot ending
    // in _data only supplies rows to the slot of the same name without that suffix.
    void initTestCase();
    void diagnostics();
    void includeErrorShownAtInclude();
    void hover_data();
    void hover();
    void completions_data();
    void completions();
    void references_data();
    void references();
    void definitionInInclude();
    void rename_data();
    void rename();
    void inactiveRegions();
    void documentSymbols();
    void everyCrashNameHasItsComment();
    void positionsOutsideTheText();
    void selfInclusionStopsWithOneError_data();
    void includeThatIsNoSource_data();
    void includeThatIsNoSource();
    void programsIncludingAFile();
    void selfInclusionStopsWithOneError();

private:
    // Places the document inside m_dir so that quoted includes resolve beside it, and lists the
    // shipped include so that CrASH names such as GRAPH_MEM and ROM_CALL are known. The name gives
    // the document's own path, which the self-inclusion test relies on.
    std::unique_ptr<Analysis> analyse(const QByteArray &text, const QString &name = "main.asm");
    std::string includePath() const { return (m_dir.path() + "/defs.inc").toStdString(); }
    std::string documentPath() const { return (m_dir.path() + "/main.asm").toStdString(); }

    // Created with the test object and, by QTemporaryDir's default, removed with everything in it
    // when the object is destroyed; every file the tests write goes here.
    QTemporaryDir m_dir;
    // Built once in initTestCase and then only queried by the tests that use Program.
    std::unique_ptr<Analysis> m_analysis;
};

std::unique_ptr<Analysis> tst_langengine::analyse(const QByteArray &text, const QString &name)
{
    AnalysisOptions options;
    options.documentPath = (m_dir.path() + "/" + name).toStdString();
    options.shippedIncludes = {QUILLON_CRASH_INC};
    return std::make_unique<Analysis>(std::string_view(text.constData(), size_t(text.size())), options);
}

void tst_langengine::initTestCase()
{
    // An unusable temporary folder stops the run here, before any file is written.
    QVERIFY(m_dir.isValid());
    QFile include(m_dir.path() + "/defs.inc");
    QVERIFY(include.open(QIODevice::WriteOnly));
    // The include is written and closed before Program is analysed, so the engine finds its full
    // text.
    include.write(Include);
    include.close();
    m_analysis = analyse(Program);
}

void tst_langengine::diagnostics()
{
    std::vector<Diagnostic> found = m_analysis->diagnostics();
    // Exactly two: the undefined `nowhere` and the never-used `unused`. `missing` lies in an
    // inactive block, and GRAPH_MEM and CLEARLCD come from the shipped include.
    QCOMPARE(int(found.size()), 2);
    const Diagnostic &error = found[0];
    QCOMPARE(error.severity, Severity::Error);
    QCOMPARE(QString::fromStdString(error.message), QString("undefined label: nowhere"));
    QCOMPARE(error.range.start.line, 16);
    // Column 13 is the 8 blanks plus "ld b,", and the end column 20 is 13 plus the 7 letters of
    // nowhere.
    QCOMPARE(error.range.start.column, 13);
    QCOMPARE(error.range.end.column, 20);
    QVERIFY(!error.inInclude);
    const Diagnostic &hint = found[1];
    QCOMPARE(hint.severity, Severity::Hint);
    QVERIFY(hint.unusedLabel);
    QCOMPARE(hint.range.start.line, 14);
    QVERIFY(QString::fromStdString(hint.message).contains("unused"));
}

void tst_langengine::includeErrorShownAtInclude()
{
    QFile bad(m_dir.path() + "/bad.inc");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("        nop\n        ld a,nothing\n");
    bad.close();
    const std::unique_ptr<Analysis> a = analyse("        nop\n  #include \"bad.inc\"  ; the bad one\n", "other.asm");
    QCOMPARE(int(a->diagnostics().size()), 1);
    const Diagnostic &d = a->diagnostics()[0];
    QVERIFY(d.inInclude);
    QCOMPARE(QString::fromStdString(d.path), m_dir.path() + "/bad.inc");
    QCOMPARE(d.range.start.line, 1);
    // documentRange maps the error onto the #include line: it starts after the two blanks and ends
    // at 20 = 2 + 8 for "#include" + 1 blank + 9 for the quoted name, so the trailing blanks and
    // the comment are left out.
    QCOMPARE(d.documentRange.start.line, 1);
    QCOMPARE(d.documentRange.start.column, 2);
    QCOMPARE(d.documentRange.end.column, 20);
}

void tst_langengine::hover_data()
{
    QTest::addColumn<bool>("inInclude");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");

    // Column 13 falls inside SCORE in "ld (SCORE),a"; the comment line above the equate in
    // defs.inc becomes its description.
    QTest::newRow(".equ in an include, comment above")
        << false << 4 << 13
        << QStringList{"SCORE: equate (.equ)", "value: 8100h (33024)", "defined in defs.inc, line 2",
                       "Where the score is kept"};
    QTest::newRow("= with its comment, in the include")
        << true << 4 << 14 << QStringList{"LIVES: equate (=)", "value: 03h (3)", "lives at the start"};
    // The value and the description text come from crash82.inc.
    QTest::newRow("CrASH name") << false << 3 << 18
                                << QStringList{"GRAPH_MEM", "88B8h (35000)", "defined in crash82.inc",
                                               "the graph screen"};
    QTest::newRow(".db label") << false << 17 << 15
                               << QStringList{"title: label", "text: \"Hi!\\00\"", "main.asm, line 14"};
    QTest::newRow(".set") << true << 6 << 2 << QStringList{"COUNT: variable (.set)", "value: 02h (2)"};
    QTest::newRow("#define") << true << 7 << 9 << QStringList{"FAST: #define", "#define FAST", "defs.inc, line 8"};
    QTest::newRow("macro") << false << 5 << 14 << QStringList{"TWICE: macro", "#define TWICE(x) x+x"};
    QTest::newRow("local label") << false << 8 << 14 << QStringList{"_loop: label"};
    // Column 8 is on djnz itself. The displacement byte FE is -2, which jumps back to the
    // instruction's own address, the one _loop labels.
    QTest::newRow("conditional relative jump")
        << false << 8 << 8
        << QStringList{"djnz _loop", "B-1", "bytes: 10 FE (2 bytes)", "T-states: 13 taken, 8 not taken", "flags: none"};
    // The address 8100h follows the opcode 32 with its low byte first: 00 81.
    QTest::newRow("store") << false << 4 << 9
                           << QStringList{"ld (SCORE),a", "bytes: 32 00 81 (3 bytes)", "T-states: 13", "flags: none"};
    QTest::newRow("conditional jump") << false << 9 << 8 << QStringList{"T-states: 12 taken, 7 not taken"};
    QTest::newRow("register") << false << 3 << 11 << QStringList{"HL: register pair HL, 16 bits"};
    // Column 11 is the z in "jr z,start".
    QTest::newRow("carry condition") << false << 9 << 11 << QStringList{"condition Z: the zero flag is set"};
    QTest::newRow("directive") << false << 2 << 10 << QStringList{".DB: writes bytes"};
    QTest::newRow("preprocessor word") << false << 10 << 2 << QStringList{"#IFDEF: assembles what follows only when"};
    QTest::newRow("module directive") << false << 7 << 12 << QStringList{".MODULE: starts a module"};
    QTest::newRow("instruction in an include")
        << true << 4 << 8 << QStringList{"copies the second operand into the first"};
}

void tst_langengine::hover()
{
    QFETCH(bool, inInclude);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    // inInclude chooses which file the position is read in; both files are served by the same
    // Analysis.
    const Hover h = m_analysis->hover(inInclude ? includePath() : documentPath(), {line, column});
    QVERIFY(h.found);
    const QString text = QString::fromStdString(h.text);
    // Each expected part only has to appear somewhere in the hover text, so rows list fragments
    // rather than the whole text.
    for (const QString &part : expected)
        QVERIFY2(text.contains(part), qPrintable(part + " missing from:\n" + text));
}

void tst_langengine::completions_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("notOffered");

    QTest::newRow("operand") << 3 << 17 << QStringList{"GRAPH_MEM", "SCORE", "hl", "z", "helper", "TWICE"}
                             << QStringList{"ld", ".db", "_loop"};
    // Column 19 is inside the parentheses of ROM_CALL, where only ROM routine names are offered.
    QTest::newRow("inside ROM_CALL") << 15 << 19 << QStringList{"CLEARLCD", "D_ZT_STR"}
                                     << QStringList{"GRAPH_MEM", "SCORE", "hl"};
    QTest::newRow("operation") << 14 << 9 << QStringList{"nop", "ld", ".db", "TWICE", "ROM_CALL"}
                               << QStringList{"GRAPH_MEM", "hl"};
    QTest::newRow("local label in its module") << 9 << 13 << QStringList{"_loop", "start"} << QStringList{};
    QTest::newRow("directive") << 2 << 10 << QStringList{".db", ".dw", ".equ"}
                               << QStringList{"ld", "#include", "SCORE"};
    QTest::newRow("preprocessor") << 10 << 3 << QStringList{"#ifdef", "#include"} << QStringList{".db", "ld"};
    // Column 3 lies inside a label that starts the line, where none of the listed words is
    // offered.
    QTest::newRow("label in column 1") << 14 << 3 << QStringList{} << QStringList{"nop", "start"};
    // A call target is offered addresses and conditions such as z and pe, but not registers,
    // mnemonics or macros.
    QTest::newRow("call target") << 6 << 13 << QStringList{"helper", "start", "SCORE", "z", "pe"}
                                 << QStringList{"hl", "a", "ld", "TWICE", "_loop"};
    // After "jr z," neither a second condition nor a register is offered.
    QTest::newRow("relative jump after its condition")
        << 9 << 13 << QStringList{"start", "_loop"} << QStringList{"z", "hl", "b"};
}

void tst_langengine::completions()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, notOffered);
    // Only the labels of the items are compared, not their kinds or details.
    const CompletionList list = m_analysis->completions(documentPath(), {line, column});
    QStringList labels;
    for (const Completion &c : list.items)
        labels << QString::fromStdString(c.label);
    for (const QString &name : offered)
        QVERIFY2(labels.contains(name), qPrintable(name));
    for (const QString &name : notOffered)
        QVERIFY2(!labels.contains(name), qPrintable(name));
}

void tst_langengine::references_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected"); // file:line:column, the definition marked *

    // Uses in the document come before the definition in the include; the local-label row also
    // shows that references within one file run in text order.
    QTest::newRow("equate of an include") << 4 << 13 << QStringList{"main.asm:4:12", "defs.inc:1:0*"};
    QTest::newRow("label of an include") << 6 << 14 << QStringList{"main.asm:6:13", "defs.inc:4:0*"};
    QTest::newRow("local label") << 8 << 2 << QStringList{"main.asm:8:0*", "main.asm:8:13"};
    QTest::newRow("macro use") << 5 << 14 << QStringList{"main.asm:5:13", "defs.inc:3:8*"};
    // Column 8 is on ".db", which is a directive and not a name, so the list is empty.
    QTest::newRow("not a name") << 2 << 8 << QStringList{};
}

void tst_langengine::references()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    QStringList found;
    for (const Reference &r : m_analysis->references(documentPath(), {line, column})) {
        // Only the file name is kept, so the rows do not depend on where the temporary folder is.
        found << QString("%1:%2:%3%4")
                     .arg(QFileInfo(QString::fromStdString(r.location.path)).fileName())
                     .arg(r.location.range.start.line)
                     .arg(r.location.range.start.column)
                     .arg(r.definition ? "*" : "");
    }
    QCOMPARE(found, expected);
}

void tst_langengine::definitionInInclude()
{
    const std::optional<Location> d = m_analysis->definition(documentPath(), {6, 14});
    QVERIFY(d);
    QCOMPARE(QString::fromStdString(d->path), m_dir.path() + "/defs.inc");
    QCOMPARE(d->range.start.line, 4);
    QCOMPARE(d->range.end.column, 6);
    QVERIFY(!m_analysis->definition(documentPath(), {11, 14})); // `missing` is defined nowhere
    // On an #include's file name: the file; beside it: nothing.
    for (const int column : {10, 18}) {
        const std::optional<Location> include = m_analysis->definition(documentPath(), {1, column});
        QVERIFY(include);
        QCOMPARE(QString::fromStdString(include->path), m_dir.path() + "/defs.inc");
        QCOMPARE(include->range.start.line, 0);
    }
    // Column 3 lies in the word #include itself.
    QVERIFY(!m_analysis->definition(documentPath(), {1, 3}));
}

void tst_langengine::rename_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("edits"); // file:line:column
    QTest::addColumn<QString>("error");

    QTest::newRow("label of an include") << 6 << 14 << "assist" << QStringList{"main.asm:6:13", "defs.inc:4:0"}
                                         << QString();
    QTest::newRow("local label") << 8 << 2 << "_again" << QStringList{"main.asm:8:0", "main.asm:8:13"} << QString();
    // Position {3,1} lies in the label start; rows with the same position differ only in the new
    // name they try.
    QTest::newRow("name taken") << 3 << 1 << "title" << QStringList{} << "already defined";
    // A name defined in an include also counts as taken.
    QTest::newRow("name of an include taken") << 3 << 1 << "SCORE" << QStringList{} << "already defined";
    QTest::newRow("register") << 3 << 1 << "hl" << QStringList{} << "register";
    // The mnemonic is recognised regardless of case.
    QTest::newRow("mnemonic") << 3 << 1 << "LD" << QStringList{} << "instruction";
    // "equ" is rejected as a directive even without its leading dot.
    QTest::newRow("bare directive") << 3 << 1 << "equ" << QStringList{} << "directive";
    QTest::newRow("invalid") << 3 << 1 << "1st" << QStringList{} << "not a valid label";
    QTest::newRow("blank inside") << 3 << 1 << "a b" << QStringList{} << "not a valid label";
    QTest::newRow("local loses its _") << 8 << 2 << "again" << QStringList{} << "must start with _";
    // Column 18 is inside GRAPH_MEM, which comes from the shipped include.
    QTest::newRow("shipped include") << 3 << 18 << "SCREEN" << QStringList{} << "ships with the build";
    // Column 9 is inside ".db", which is no label.
    QTest::newRow("nothing there") << 2 << 9 << "x" << QStringList{} << "no label";
}

void tst_langengine::rename()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, newName);
    QFETCH(QStringList, edits);
    QFETCH(QString, error);
    const RenameResult r = m_analysis->rename(documentPath(), {line, column}, newName.toStdString());
    // An empty error column means the rename must succeed.
    QCOMPARE(r.ok, error.isEmpty());
    // QString::contains of an empty string is true, so for successful rows this check passes
    // whatever the message is.
    QVERIFY2(QString::fromStdString(r.error).contains(error), r.error.c_str());
    QStringList found;
    for (const TextEdit &e : r.edits) {
        // Every edit writes exactly the new name over the old one.
        QCOMPARE(QString::fromStdString(e.newText), newName);
        found << QString("%1:%2:%3")
                     .arg(QFileInfo(QString::fromStdString(e.path)).fileName())
                     .arg(e.range.start.line)
                     .arg(e.range.start.column);
    }
    QCOMPARE(found, edits);
}

void tst_langengine::inactiveRegions()
{
    const std::vector<InactiveRegion> regions = m_analysis->inactiveRegions(documentPath());
    QCOMPARE(int(regions.size()), 1);
    QCOMPARE(regions[0].firstLine, 11);
    QCOMPARE(regions[0].lastLine, 11);
    const std::unique_ptr<Analysis> withElse = analyse("#ifndef DEBUG\n nop\n#else\n halt\n halt\n#endif\n nop\n",
                                                       "else.asm");
    // Called without a path, so the region applies to the analysed document itself.
    const std::vector<InactiveRegion> elseRegions = withElse->inactiveRegions();
    QCOMPARE(int(elseRegions.size()), 1);
    QCOMPARE(elseRegions[0].firstLine, 3);
    QCOMPARE(elseRegions[0].lastLine, 4);
}

void tst_langengine::documentSymbols()
{
    QStringList names;
    for (const Symbol &s : m_analysis->documentSymbols(documentPath()))
        names << QString::fromStdString(s.name);
    // Only the labels defined in main.asm, in text order; names from the include are not listed
    // for the document.
    QCOMPARE(names, (QStringList{"start", "_loop", "title", "unused"}));
    names.clear();
    for (const Symbol &s : m_analysis->documentSymbols(includePath()))
        names << QString::fromStdString(s.name);
    // The include's equates, .set variable, label and both #defines, including the macro with a
    // parameter, in text order.
    QCOMPARE(names, (QStringList{"SCORE", "LIVES", "helper", "COUNT", "TWICE", "FAST"}));
}

void tst_langengine::everyCrashNameHasItsComment()
{
    int shipped = 0;
    for (const Symbol &s : m_analysis->symbols()) {
        if (!s.shipped)
            continue;
        ++shipped;
        // Each shipped symbol needs a non-empty comment that fits on a single line.
        QVERIFY2(!s.comment.empty() && s.comment.find('\n') == std::string::npos, s.name.c_str());
    }
    // A lower bound, so the shipped include must actually have been loaded with many names.
    QVERIFY(shipped > 250);
    const Hover h = m_analysis->hover(documentPath(), {15, 10});
    QVERIFY2(QString::fromStdString(h.text).contains("a ROM routine through the shell"), h.text.c_str());
}

void tst_langengine::positionsOutsideTheText()
{
    for (const Position p : {Position{-1, -1}, Position{3, -1}, Position{4, 999}, Position{999, 0}}) {
        QVERIFY(!m_analysis->hover(documentPath(), p).found);
        QVERIFY(!m_analysis->definition(documentPath(), p));
        QVERIFY(m_analysis->references(documentPath(), p).empty());
        QVERIFY(!m_analysis->rename(documentPath(), p, "fresh").ok);
        // The result is ignored; the call only has to return.
        m_analysis->completions(documentPath(), p);
    }
}

void tst_langengine::selfInclusionStopsWithOneError_data()
{
    QTest::addColumn<int>("times");
    QTest::newRow("twice") << 2;
    QTest::newRow("three times") << 3;
}

void tst_langengine::selfInclusionStopsWithOneError()
{
    QFETCH(int, times);
    QByteArray text;
    // The file includes itself `times` times and then holds one instruction.
    for (int i = 0; i < times; ++i)
        text += "#include \"self.asm\"\n";
    text += " nop\n";
    QFile self(m_dir.path() + "/self.asm");
    QVERIFY(self.open(QIODevice::WriteOnly));
    // Saved under the document's own name, so each #include resolves to the document being
    // analysed.
    self.write(text);
    self.close();
    const std::unique_ptr<Analysis> a = analyse(text, "self.asm");
    // One diagnostic whether the file includes itself twice or three times.
    QCOMPARE(int(a->diagnostics().size()), 1);
    QVERIFY2(a->diagnostics()[0].message.find("does a file include itself?") != std::string::npos,
             a->diagnostics()[0].message.c_str());
}

void tst_langengine::includeThatIsNoSource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder") << "folder.inc"
                            << "folder.inc\": is a folder";
    QTest::newRow("FIFO") << "pipe.inc"
                          << "pipe.inc\": is a FIFO (named pipe), not a file";
    QTest::newRow("device") << "/dev/null"
                            << "/dev/null\": is a device, not a file";
    QTest::newRow("17 MB") << "huge.inc"
                           << "huge.inc\": 17 MB, more than a source may hold (16 MB)";
}

void tst_langengine::includeThatIsNoSource()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Every row prepares all four targets: mkdir fails quietly on an existing folder, and the FIFO
    // is made only when missing, because mkfifo fails on an existing path.
    QDir(m_dir.path()).mkdir("folder.inc");
    const QByteArray fifo = QFile::encodeName(m_dir.path() + "/pipe.inc");
    QVERIFY(QFile::exists(m_dir.path() + "/pipe.inc") || ::mkfifo(fifo.constData(), 0600) == 0);
    QFile huge(m_dir.path() + "/huge.inc");
    // 17 << 20 is 17825792 bytes, 17 MB, one more than the 16 MB the message gives as the limit.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(17 << 20));
    huge.close();
    // Reading a FIFO would wait for a writer that never comes: the answer comes at once.
    const std::unique_ptr<Analysis> a = analyse("#include \"" + name.toUtf8() + "\"\n", "noinclude.asm");
    // The message only has to end with the expected text, since it starts with other text; the
    // device row uses an absolute path instead of a name in the folder.
    QCOMPARE(int(a->diagnostics().size()), 1);
    QVERIFY2(QString::fromStdString(a->diagnostics()[0].message).endsWith(message),
             a->diagnostics()[0].message.c_str());
}

void tst_langengine::programsIncludingAFile()
{
    // one.asm and two.asm include shared.inc, three.asm through mid.inc; other.asm does not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // TWO.Z80 writes the directive and file name in other cases, shared.inc includes itself,
    // other.asm mentions shared.inc only in a comment, and notes.txt does not have a source
    // extension.
    const QMap<QString, QByteArray> files{{"one.asm", "#include \"shared.inc\"\n"},
                                          {"TWO.Z80", "  #INCLUDE \"Shared.Inc\" ; DOS spelling\n"},
                                          {"three.asm", "#include \"mid.inc\"\n"},
                                          {"mid.inc", "#include \"shared.inc\"\n"},
                                          {"other.asm", "; #include \"shared.inc\"\n nop\n"},
                                          {"shared.inc", "#include \"shared.inc\"\nhelper: ret\n"},
                                          {"notes.txt", "#include \"shared.inc\"\n"}};
    for (auto it = files.begin(); it != files.end(); ++it) {
        // The QFile is destroyed at the end of each iteration, which closes and flushes the file
        // before anything reads it.
        QFile f(dir.path() + "/" + it.key());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    std::map<std::string, std::string> texts;
    // Caches each file's text in `texts` and returns a pointer into the map; pointers to std::map
    // elements stay valid when other keys are inserted later. Returns nullptr when the file cannot
    // be opened.
    const ReadText read = [&texts](const std::string &path) -> const std::string * {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        return &(texts[path] = f.readAll().toStdString());
    };
    const std::string root = dir.path().toStdString();
    // Four of the seven files: the two .inc files and notes.txt are not counted, while the
    // upper-case .Z80 file is.
    const std::vector<std::string> sources = sourcesIn(root);
    QCOMPARE(sources.size(), size_t(4));
    const std::vector<std::string> programs = programsIncluding(root + "/shared.inc", sources, read);
    // In byte order TWO.Z80 sorts before one.asm. three.asm qualifies through mid.inc, and the
    // self-inclusion of shared.inc still lets the search finish.
    QCOMPARE(programs, (std::vector<std::string>{root + "/TWO.Z80", root + "/one.asm", root + "/three.asm"}));
    // Asked with an include among the candidates, the program above it answers.
    QCOMPARE(programsIncluding(root + "/shared.inc", {root + "/mid.inc", root + "/three.asm"}, read),
             std::vector<std::string>{root + "/three.asm"});
    // No source includes other.asm, so the list is empty.
    QVERIFY(programsIncluding(root + "/other.asm", sources, read).empty());
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_langengine)
#include "tst_langengine.moc"
