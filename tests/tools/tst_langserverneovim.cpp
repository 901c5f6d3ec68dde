/*
 * Runs the built language server under a real client: headless Neovim loads a Lua script that
 * drives Neovim's own LSP client against two fixture files. The test passes only if the script
 * writes exactly ok to a result file and main.asm is unchanged on disk afterwards. The script
 * learns the server path, the fixture folder and the result path from environment variables set
 * here, so the environment has to be in place before the process starts.
 */
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The language server with a real client: Debian's Neovim, headless, runs
// langserver/neovim-client.lua, which uses Neovim's own LSP client.
class tst_langserverneovim : public QObject {
    Q_OBJECT

private slots:
    void neovimUsesTheServer();
};

void tst_langserverneovim::neovimUsesTheServer()
{
    const QString nvim = QStandardPaths::findExecutable("nvim");
    // With no nvim on the PATH the test is skipped, not failed.
    if (nvim.isEmpty())
        QSKIP("Neovim is not installed (Debian: neovim)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // defs.inc supplies SPEED and helper, and main.asm uses both, so resolving them needs the
    // include.
    const QByteArray include = "SPEED   .equ 5          ; pixels a frame\n"
                               "helper: ret\n";
    const QByteArray program = "#include \"crash82.inc\"\n"
                               "#include \"defs.inc\"\n"
                               "        .db \"Demo\",0\n"
                               "start:  ld a,SPEED\n"
                               "        ld hl,GRAPH_MEM\n"
                               "        call helper\n"
                               "        jp nowhere\n"
                               "        jr start\n";
    for (const auto &[name, text] : {std::pair{"defs.inc", include}, std::pair{"main.asm", program}}) {
        QFile file(dir.path() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QProcess neovim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLON_LANGSERVER", QUILLON_LANGSERVER);
    env.insert("FIXTURE_DIR", dir.path());
    env.insert("RESULT_FILE", dir.path() + "/result.txt");
    // Every XDG folder points inside the temporary folder, so together with --clean the run
    // neither reads nor writes the user's Neovim setup.
    env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    env.insert("XDG_DATA_HOME", dir.path() + "/data");
    env.insert("XDG_STATE_HOME", dir.path() + "/state");
    env.insert("XDG_CACHE_HOME", dir.path() + "/cache");
    neovim.setProcessEnvironment(env);
    neovim.setWorkingDirectory(dir.path());
    neovim.setProcessChannelMode(QProcess::MergedChannels);
    neovim.start(nvim, {"--headless", "--clean", "-n", "-c", "luafile " QUILLON_NEOVIM_SCRIPT});
    QVERIFY(neovim.waitForStarted(30000));
    // Closing stdin gives Neovim end of input at once; nothing is sent to it.
    neovim.closeWriteChannel();
    // The script gets up to 240 s; on timeout the process is killed and reaped before the test
    // fails.
    if (!neovim.waitForFinished(240000)) {
        neovim.kill();
        neovim.waitForFinished(30000);
        QFAIL("Neovim did not finish");
    }
    QFile result(dir.path() + "/result.txt");
    // If no result file appears, Neovim's merged stdout and stderr become the failure message.
    QVERIFY2(result.open(QIODevice::ReadOnly), neovim.readAll().constData());
    const QByteArray outcome = result.readAll();
    QVERIFY2(outcome == "ok", outcome.constData());
    // The rename changed Neovim's buffers, never the files.
    QFile source(dir.path() + "/main.asm");
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(source.readAll(), program);
}

QTEST_GUILESS_MAIN(tst_langserverneovim)
#include "tst_langserverneovim.moc"
