// Every documented Z80 instruction form, assembled by our assembler and by GNU as
// for Z80, must give the same bytes. The forms are generated from the registers,
// conditions and addressing modes, with the boundary values of each field.

#include "asm/assembler.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One instruction spelled twice: tasm is fed to our assembler and gas is written into the GNU as
// source, and the test demands identical bytes from both.
struct Form {
    QString tasm; // as a calculator programmer writes it
    QString gas;  // the same instruction for GNU as
};

// Formats a byte as $XX after masking to 8 bits, so 0x7F gives "$7F". toUpper changes only the hex
// letters.
QString hex8Tasm(int v)
{
    return QStringLiteral("$%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
QString hex8Gas(int v)
{
    // Formats the same byte for GNU as, in lowercase 0x with two digits, so 0x80 gives "0x80".
    return QStringLiteral("0x%1").arg(v & 0xFF, 2, 16, QLatin1Char('0'));
}
QString hex16Tasm(int v)
{
    // Formats a word as five hex digits with an h suffix, so it always starts with a digit. For
    // example, 0xFFFF gives "0FFFFH", because toUpper also raises the suffix.
    return QStringLiteral("%1h").arg(v & 0xFFFF, 5, 16, QLatin1Char('0')).toUpper();
}
QString hex16Gas(int v)
{
    // Formats a word for GNU as with four digits, so 0x100 gives "0x0100".
    return QStringLiteral("0x%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0'));
}

// One operand as both dialects spell it.
struct Spelling {
    QString tasm;
    QString gas;
};

// Collects the forms. add joins a mnemonic with up to two operands once per dialect, so both
// spellings of a form are built from the same operands.
class FormList {
public:
    void add(const QString &mnemonic, const Spelling &a = {}, const Spelling &b = {})
    {
        forms.push_back({join(mnemonic, a.tasm, b.tasm), join(mnemonic, a.gas, b.gas)});
    }
    QVector<Form> forms;

private:
    // Leaves out empty operands: none gives the bare mnemonic, one gives "m a", and two give "m
    // a,b".
    static QString join(const QString &m, const QString &a, const QString &b)
    {
        QString s = m;
        if (!a.isEmpty())
            s += QLatin1Char(' ') + a;
        if (!b.isEmpty())
            s += QLatin1Char(',') + b;
        return s;
    }
};

// Builds an operand that both assemblers spell identically.
Spelling same(const QString &s)
{
    return {s, s};
}

// The plain 8-bit registers, without (hl) and the index halves, which registerOrMemory adds.
const QStringList Reg8 = {"b", "c", "d", "e", "h", "l", "a"};
const QStringList Conditions = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
// Byte boundaries: zero, one, the signed edges 7Fh and 80h, the top two values, and -1 and -128,
// which bytes() writes in decimal for both dialects.
const QList<int> Byte = {0, 1, 0x7F, 0x80, 0xFE, 0xFF, -1, -128};
// Word boundaries, by the same pattern. -1 is the only negative entry, and jp and call skip it.
const QList<int> Word = {0, 1, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, -1};
// The edges of a signed 8-bit displacement.
const QList<int> Displacement = {0, 1, 127, -1, -128};

// Non-negative values go through the two hex formatters; negative ones are spelled the same in
// both dialects, so -128 stays "-128".
QVector<Spelling> bytes()
{
    QVector<Spelling> v;
    for (int n : Byte)
        v.push_back(n < 0 ? same(QString::number(n)) : Spelling{hex8Tasm(n), hex8Gas(n)});
    return v;
}

QVector<Spelling> words()
{
    QVector<Spelling> v;
    for (int n : Word)
        v.push_back(n < 0 ? same(QString::number(n)) : Spelling{hex16Tasm(n), hex16Gas(n)});
    return v;
}

// Wraps each word in parentheses for direct addressing: 0x8000 becomes "(08000H)" and "(0x8000)".
QVector<Spelling> addresses()
{
    QVector<Spelling> v;
    for (const Spelling &w : words())
        v.push_back({"(" + w.tasm + ")", "(" + w.gas + ")"});
    return v;
}

// (ix+d) and (iy+d) with boundary displacements, and the bare (ix).
QVector<Spelling> indexed()
{
    QVector<Spelling> v;
    // For each index register: the bare (ix) or (iy) form, then one entry per displacement, which
    // makes 12 spellings in all.
    for (const QString ix : {"ix", "iy"}) {
        v.push_back(same("(" + ix + ")"));
        // Sign and magnitude are written separately, so 0 gives "(ix+0)" and -128 gives
        // "(iy-128)".
        for (int d : Displacement)
            v.push_back(same(QStringLiteral("(%1%2%3)").arg(ix, d < 0 ? "-" : "+").arg(qAbs(d))));
    }
    return v;
}

// Registers and memory that fit the 3-bit register field: B C D E H L (HL) A and (IX+d), (IY+d).
QVector<Spelling> registerOrMemory(bool withHalves)
{
    // With halves this gives 24 operands: 7 registers, (hl), 12 indexed forms and 4 halves.
    // Without halves it gives 20, as used for the rotate, shift and bit groups.
    QVector<Spelling> v;
    for (const QString &r : Reg8)
        v.push_back(same(r));
    v.push_back(same("(hl)"));
    v += indexed();
    if (withHalves)
        for (const QString h : {"ixh", "ixl", "iyh", "iyl"})
            v.push_back(same(h));
    return v;
}

// True only for three-letter names that start with ix or iy, so the whole registers ix and iy and
// the memory forms do not count as halves.
bool isHalf(const QString &s)
{
    return s.startsWith("ix") && s.size() == 3 ? true : s.startsWith("iy") && s.size() == 3;
}
bool isMemory(const QString &s)
{
    return s.startsWith('(');
}
// Returns the index register that a half or indexed operand relies on, or empty: "iyl" gives "iy",
// "(ix+1)" gives "ix", and "(hl)" or "a" give nothing.
QString halfPrefix(const QString &s)
{
    return isHalf(s) ? s.left(2) : (s.startsWith("(i") ? s.mid(1, 2) : QString());
}

// Builds the forms in a fixed order. That order is also the slot order in the GNU as source, so
// one index names both a form and its slot.
QVector<Form> allForms()
{
    FormList f;
    for (const QString m : {"nop", "halt", "di",   "ei",   "exx",  "rlca", "rrca", "rla",  "rra",  "daa",  "cpl", "scf",
                            "ccf", "neg",  "retn", "reti", "rrd",  "rld",  "ldi",  "cpi",  "ini",  "outi", "ldd", "cpd",
                            "ind", "outd", "ldir", "cpir", "inir", "otir", "lddr", "cpdr", "indr", "otdr", "ret"})
        f.add(m);

    // ld between 8-bit registers, memory and index halves, in every legal pairing.
    const QVector<Spelling> fields = registerOrMemory(true);
    for (const Spelling &a : fields) {
        for (const Spelling &b : fields) {
            const QString x = a.tasm, y = b.tasm;
            // Skips pairs with two memory operands, since no ld instruction takes them.
            if (isMemory(x) && isMemory(y))
                continue;
            const QString px = halfPrefix(x), py = halfPrefix(y);
            // Skips a half paired with any memory operand, whether (hl) or indexed.
            if ((isHalf(x) || isHalf(y)) && (isMemory(x) || isMemory(y)))
                continue;
            // Skips operands that rely on different index registers, such as ixh with iyl, since
            // they cannot share one prefix.
            if (!px.isEmpty() && !py.isEmpty() && px != py)
                continue;
            // Under an index prefix, h and l name the halves, so a half is never paired with plain
            // h or l.
            if ((isHalf(x) && (y == "h" || y == "l")) || (isHalf(y) && (x == "h" || x == "l")))
                continue;
            f.add("ld", a, b);
        }
        // Adds ld r,n for every operand in fields, including (hl), (ix+d) and the halves.
        for (const Spelling &n : bytes())
            f.add("ld", a, n);
    }
    for (const QString &p : {QString("(bc)"), QString("(de)")}) {
        f.add("ld", same("a"), same(p));
        f.add("ld", same(p), same("a"));
    }
    // Adds direct-address loads and stores of A and of all six register pairs, each in both
    // directions.
    for (const Spelling &nn : addresses()) {
        f.add("ld", same("a"), nn);
        f.add("ld", nn, same("a"));
        for (const QString rr : {"bc", "de", "hl", "sp", "ix", "iy"}) {
            f.add("ld", same(rr), nn);
            f.add("ld", nn, same(rr));
        }
    }
    for (const QString ir : {"i", "r"}) {
        f.add("ld", same("a"), same(ir));
        f.add("ld", same(ir), same("a"));
    }
    for (const QString rr : {"bc", "de", "hl", "sp", "ix", "iy"})
        for (const Spelling &nn : words())
            f.add("ld", same(rr), nn);
    for (const QString rr : {"hl", "ix", "iy"})
        f.add("ld", same("sp"), same(rr));

    for (const QString m : {"push", "pop"})
        for (const QString rr : {"bc", "de", "hl", "af", "ix", "iy"})
            f.add(m, same(rr));
    f.add("ex", same("de"), same("hl"));
    f.add("ex", same("af"), same("af'"));
    for (const QString rr : {"hl", "ix", "iy"})
        f.add("ex", same("(sp)"), same(rr));

    // 8-bit arithmetic: add, adc and sbc name A; sub, and, xor, or and cp do not.
    for (const QString m : {"add", "adc", "sub", "sbc", "and", "xor", "or", "cp"}) {
        // Decides whether the mnemonic is written with an explicit A operand; the lambda below
        // then adds the form with or without it.
        const bool namesA = m == "add" || m == "adc" || m == "sbc";
        auto add = [&](const Spelling &s) {
            if (namesA)
                f.add(m, same("a"), s);
            else
                f.add(m, s);
        };
        for (const Spelling &s : registerOrMemory(true))
            add(s);
        for (const Spelling &n : bytes())
            add(n);
    }
    for (const QString m : {"add", "adc", "sbc"})
        for (const QString rr : {"bc", "de", "hl", "sp"})
            f.add(m, same("hl"), same(rr));
    // An index register can be added to bc, de, sp or itself, but not to hl or to the other index
    // register.
    for (const QString ix : {"ix", "iy"})
        for (const QString &rr : QStringList{"bc", "de", ix, "sp"})
            f.add("add", same(ix), same(rr));

    for (const QString m : {"inc", "dec"}) {
        for (const Spelling &s : registerOrMemory(true))
            f.add(m, s);
        for (const QString rr : {"bc", "de", "hl", "sp", "ix", "iy"})
            f.add(m, same(rr));
    }

    // Uses registerOrMemory(false), so the index halves are left out of the rotate and shift
    // forms.
    for (const QString m : {"rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"})
        for (const Spelling &s : registerOrMemory(false))
            f.add(m, s);
    for (const QString m : {"bit", "res", "set"})
        for (int b = 0; b < 8; ++b)
            for (const Spelling &s : registerOrMemory(false))
                f.add(m, same(QString::number(b)), s);

    // Gives jp and call only the non-negative words, skipping the single negative entry, -1.
    for (const Spelling &nn : words()) {
        if (nn.tasm.startsWith('-'))
            continue;
        f.add("jp", nn);
        f.add("call", nn);
        for (const QString &cc : Conditions) {
            f.add("jp", same(cc), nn);
            f.add("call", same(cc), nn);
        }
    }
    for (const QString r : {"(hl)", "(ix)", "(iy)"})
        f.add("jp", same(r));
    for (const QString &cc : Conditions)
        f.add("ret", same(cc));
    // Relative jumps reach from 128 bytes back to 127 ahead of the next instruction.
    for (int offset : {0, 1, 127, -1, -2, -128}) {
        // $ is the jr's own address, while the offset counts from the next instruction two bytes
        // on. So offset 127 gives "$+129", -128 gives "$-126", and 0 gives "$+2".
        const Spelling target = same(QStringLiteral("$%1%2").arg(offset + 2 < 0 ? "-" : "+").arg(qAbs(offset + 2)));
        f.add("jr", target);
        f.add("djnz", target);
        for (const QString cc : {"nz", "z", "nc", "c"})
            f.add("jr", same(cc), target);
    }
    // Adds the eight rst vectors, from 0 to 38h in steps of 8.
    for (int p = 0; p <= 0x38; p += 8)
        f.add("rst", Spelling{hex8Tasm(p), hex8Gas(p)});
    for (int m = 0; m <= 2; ++m)
        f.add("im", same(QString::number(m)));

    for (const Spelling &n : bytes()) {
        // Port numbers are bytes without a sign, so -1 and -128 are skipped.
        if (n.tasm.startsWith('-'))
            continue;
        f.add("in", same("a"), Spelling{"(" + n.tasm + ")", "(" + n.gas + ")"});
        f.add("out", Spelling{"(" + n.tasm + ")", "(" + n.gas + ")"}, same("a"));
    }
    // Adds in r,(c) and out (c),r for each of the seven registers.
    for (const QString &r : Reg8) {
        f.add("in", same(r), same("(c)"));
        f.add("out", same("(c)"), same(r));
    }
    return f.forms;
}

// Prints bytes as uppercase hex pairs separated by spaces, for the mismatch report.
QString hexBytes(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

} // namespace

class tst_Z80Encoding : public QObject {
    Q_OBJECT

private slots:
    // Writes every form into one GNU as source, assembles it and extracts the raw bytes, then
    // assembles each form with our assembler and compares it with its slot.
    void sameBytesAsGnuAs()
    {
        // Both tools are looked up on PATH; without either one there is nothing to compare
        // against, so the test is skipped rather than failed.
        const QString as = QStandardPaths::findExecutable("z80-unknown-coff-as");
        const QString objcopy = QStandardPaths::findExecutable("z80-unknown-coff-objcopy");
        if (as.isEmpty() || objcopy.isEmpty())
            QSKIP("GNU as for Z80 is not installed (Debian package binutils-z80): no oracle for the encodings");

        const QVector<Form> forms = allForms();
        // Fails if the generator has produced too few forms, so a shrunken form list cannot pass
        // unnoticed.
        QVERIFY2(forms.size() > 1500, qPrintable(QString::number(forms.size()) + " forms generated"));

        // Each instruction gets an 8-byte slot, so a wrong length shows in its own slot.
        constexpr int Slot = 8;
        QByteArray gasSource;
        // Each .org places form i at byte i times 8, so a form of the wrong length cannot shift
        // the forms after it.
        for (int i = 0; i < forms.size(); ++i)
            gasSource += QStringLiteral(" .org %1\n %2\n").arg(i * Slot).arg(forms[i].gas).toLatin1();
        // A trailing .org extends the output to the end of the last slot, which the size check
        // below relies on.
        gasSource += QStringLiteral(" .org %1\n").arg(forms.size() * Slot).toLatin1();

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString sourcePath = dir.filePath("forms.s");
        QFile sourceFile(sourcePath);
        QVERIFY(sourceFile.open(QIODevice::WriteOnly));
        QCOMPARE(sourceFile.write(gasSource), qint64(gasSource.size()));
        sourceFile.close();

        // Runs a tool with stdout and stderr merged and returns an empty string on success, or a
        // message that carries the start of its output.
        auto run = [](const QString &program, const QStringList &args) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, args);
            // On timeout the process is killed and briefly awaited before returning, so it is not
            // left running.
            if (!p.waitForFinished(60000)) {
                p.kill();
                p.waitForFinished(5000);
                return QStringLiteral("%1 did not finish within 60 s").arg(program);
            }
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                return QStringLiteral("%1 failed:\n%2").arg(program, QString::fromLocal8Bit(p.readAll().left(4000)));
            return QString();
        };
        // +full adds sll, which is undocumented but our assembler accepts.
        QString failure = run(as, {"-march=z80+full", "-o", dir.filePath("forms.o"), sourcePath});
        // Fails with the tool's own messages if GNU as rejects a line.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Copies the object to a flat binary, so slot i starts at byte i times 8 of the file.
        failure = run(objcopy, {"-O", "binary", dir.filePath("forms.o"), dir.filePath("forms.bin")});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QFile binary(dir.filePath("forms.bin"));
        QVERIFY(binary.open(QIODevice::ReadOnly));
        const QByteArray expected = binary.readAll();
        // Requires exactly one 8-byte slot per form, or the slot arithmetic below would compare
        // the wrong bytes.
        QCOMPARE(expected.size(), forms.size() * Slot);

        QStringList mismatches;
        for (int i = 0; i < forms.size(); ++i) {
            // Each form gets a fresh Assembler, so state from one form cannot carry into the next.
            // The leading space keeps the mnemonic out of the first column.
            z80asm::Assembler assembler;
            const z80asm::AssemblyResult r = assembler.assembleText(" " + forms[i].tasm.toStdString());
            QByteArray ours;
            if (r.ok())
                ours = QByteArray(reinterpret_cast<const char *>(r.image.data()), int(r.image.size()));
            else
                ours = "error: " + QByteArray::fromStdString(r.errors.front().message);
            // Slices this form's slot from GNU as's output.
            QByteArray theirs = expected.mid(i * Slot, Slot);
            // Pads our bytes with zeros to the slot size, to match the zeros GNU as leaves after a
            // short instruction. An encoding longer than the slot stays untruncated.
            QByteArray padded = ours.leftJustified(Slot, '\0');
            // Reports the form if it failed to assemble, overran its slot, or differs from GNU as
            // in any byte.
            if (!r.ok() || ours.size() > Slot || padded != theirs)
                mismatches << QStringLiteral("%1: ours %2, GNU as %3")
                                  .arg(forms[i].tasm, r.ok() ? hexBytes(ours) : QString::fromLatin1(ours),
                                       hexBytes(theirs));
        }
        // Gives the total count of differing forms but lists only the first 40.
        QVERIFY2(mismatches.isEmpty(), qPrintable(QString::number(mismatches.size()) + " forms differ:\n"
                                                  + mismatches.mid(0, 40).join('\n')));
    }
};

// Runs without a GUI application object, since the test only needs processes, files and the
// assembler.
QTEST_GUILESS_MAIN(tst_Z80Encoding)
#include "tst_z80encoding.moc"
