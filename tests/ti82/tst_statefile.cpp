// Saved states of the sandbox: what is saved runs on exactly as the machine
// would have, and a file that holds no state is refused with its reason and
// changes nothing.

#include "sandboxprogram.h"

#include "ti82/machine.h"
#include "ti82/statefile.h"

#include <QTest>

namespace {

// Draws and counts with interrupts on (IM 1, the system's handler), so the
// timer, the keys' scan and the LCD all carry state across a save.
const QByteArray Program = R"(
        ROM_CALL(CLEARLCD)
        ld b,0
loop:   halt
        ld hl,0
        ld (CURSOR_POS),hl
        ld a,b
        ld l,a
        ld h,0
        push bc
        ROM_CALL(D_HL_DECI)
        pop bc
        inc b
        ld a,b
        cp 40
        jr nz,loop
        ret
)";

// Copies the bytes of a QByteArray one for one, so a text or a fixed byte string can be passed to
// the loader as a state file.
std::vector<uint8_t> bytesOf(const QByteArray &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Writes value low byte first into the four bytes from at onward, overwriting them in place; at +
// 4 must not pass the end of file. For example, 12345678h becomes 78 56 34 12.
void putU32(std::vector<uint8_t> &file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The common reflected CRC-32, with polynomial EDB88320h, a start of all ones and the result
// inverted. The rows below use it to make an edited body's checksum match again, so that only the
// check of the values can refuse that file.
uint32_t crcOf(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace

class tst_StateFile : public QObject {
    Q_OBJECT

private slots:
    void loadedStateRunsOnTheSame()
    {
        // The reference run goes from start to return in one go; every saved and resumed run must
        // end exactly as this one does.
        ti82::Machine whole;
        ti82::CrashSystem wholeSystem(whole);
        QVERIFY2(startSource(wholeSystem, Program).ok(), "program");
        whole.pressKey("ENTER");
        QCOMPARE(whole.run(20000000), ti82::StopReason::Returned);

        // Each value is a T-state count at which the first machine is stopped and saved, at three
        // points spread over the run.
        for (uint64_t at : {1000ull, 123457ull, 600001ull}) {
            ti82::Machine first;
            ti82::CrashSystem firstSystem(first);
            QVERIFY(startSource(firstSystem, Program).ok());
            first.pressKey("ENTER");
            QCOMPARE(first.run(at), ti82::StopReason::CycleLimit);
            const std::vector<uint8_t> state = ti82::StateFile::save(first, firstSystem);

            ti82::Machine second;
            ti82::CrashSystem secondSystem(second);
            std::string error;
            // The state goes into a machine that has run nothing, so everything it does from here
            // on must come from the file.
            QVERIFY2(ti82::StateFile::load(state.data(), state.size(), second, secondSystem, error), error.c_str());
            QCOMPARE(second.cycles(), first.cycles());
            // The budget left is the whole run's 20000000 less what the first machine used, so
            // both runs share one limit.
            QCOMPARE(second.run(20000000 - second.cycles()), ti82::StopReason::Returned);
            QCOMPARE(second.cycles(), whole.cycles());
            QCOMPARE(second.interruptsTaken(), whole.interruptsTaken());
            // Twelve bytes a row are compared, byte for byte, on every row of the LCD.
            for (int y = 0; y < ti82::Lcd::Height; ++y)
                for (int column = 0; column < 12; ++column)
                    QCOMPARE(second.lcd().screenByte(column, y), whole.lcd().screenByte(column, y));
            // Saved again where the whole run ended, the two are the same state.
            QVERIFY(ti82::StateFile::save(second, secondSystem) == ti82::StateFile::save(whole, wholeSystem));
        }
    }

    void refusedStates_data()
    {
        ti82::Machine machine;
        ti82::CrashSystem system(machine);
        QVERIFY(startSource(system, Program).ok());
        // The good file is a state taken part way through the run. Every row after the first three
        // is made from it.
        machine.run(50000);
        const std::vector<uint8_t> good = ti82::StateFile::save(machine, system);
        // These bytes come before the checksummed body. The edits below put the format byte at 8,
        // the body's length at 18 and its checksum at 22.
        const size_t header = 26;

        QTest::addColumn<std::vector<uint8_t>>("file");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << std::vector<uint8_t>() << "not a saved state";
        // This is a file of another kind, whose start is not the state's mark.
        QTest::newRow("another file") << bytesOf("**TI82**\x1a\x0a\x00") << "not a saved state";
        // The mark alone, with nothing after it, is reported as cut short and not as some other
        // file.
        QTest::newRow("only the magic") << bytesOf("Q82STATE") << "cut short";
        std::vector<uint8_t> version = good;
        // The format byte is 8 bytes in. 7 is a format this program does not read; 1, set below,
        // is the earlier format, which gets its own message.
        version[8] = 7;
        QTest::newRow("another version") << version << "another version (format 7; this program reads format 2)";
        version[8] = 1;
        QTest::newRow("the first format") << version << "earlier format (1), which names neither its program";
        // Dropping the last 100 bytes leaves the header claiming more body than there is.
        QTest::newRow("cut short") << std::vector<uint8_t>(good.begin(), good.end() - 100) << "cut short";
        std::vector<uint8_t> longer = good;
        longer.push_back(0);
        QTest::newRow("bytes after it") << longer << "bytes after its end";
        std::vector<uint8_t> flipped = good;
        // One bit is flipped 40000 bytes into the body, so the stored checksum no longer matches.
        flipped[header + 40000] ^= 0x10;
        QTest::newRow("a byte changed") << flipped << "damaged (its checksum does not match)";
        // Checksums that match over values no machine can have.
        std::vector<uint8_t> mode = good;
        // Body byte 28 holds the interrupt mode, which on a Z80 is 0 to 2. The checksum is
        // rewritten over the edited body, so only the check of the values can refuse this file.
        mode[header + 28] = 3; // IM 3
        putU32(mode, 22, crcOf(mode.data() + header, mode.size() - header));
        QTest::newRow("interrupt mode 3") << mode << "values no TI-82 can have";
        // The file is one byte shorter, with the length and the checksum both rewritten to match.
        // It is whole by its header, yet some part of the state lacks a byte.
        std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
        putU32(shorter, 18, uint32_t(shorter.size() - header));
        putU32(shorter, 22, crcOf(shorter.data() + header, shorter.size() - header));
        QTest::newRow("a part missing") << shorter << "values no TI-82 can have";
    }

    void refusedStates()
    {
        QFETCH(std::vector<uint8_t>, file);
        QFETCH(QString, said);
        ti82::Machine machine;
        ti82::CrashSystem system(machine);
        QVERIFY(startSource(system, Program).ok());
        // This run goes 70000 T-states, not the good file's 50000, so a load that took in even
        // part of a file would leave a state that differs from before.
        machine.run(70000);
        const std::vector<uint8_t> before = ti82::StateFile::save(machine, system);
        std::string error;
        QVERIFY(!ti82::StateFile::load(file.data(), file.size(), machine, system, error));
        QVERIFY2(QString::fromStdString(error).contains(said), error.c_str());
        // After the refused load, the machine must save byte for byte as it did before.
        QVERIFY(ti82::StateFile::save(machine, system) == before);
    }
};

QTEST_APPLESS_MAIN(tst_StateFile)
#include "tst_statefile.moc"
