// The yardstick for bench_typing: a QsciScintilla window with QScintilla's
// own settings and nothing else, holding the file named on the command line.
//
// Run: bare_qscintilla FILE   (the window is titled "bare QScintilla")

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_qscintilla FILE\n");
        return 4;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 3;
    }
    const QByteArray text = file.readAll();
    QsciScintilla editor;
    editor.setWindowTitle(QStringLiteral("bare QScintilla"));
    editor.SendScintilla(QsciScintilla::SCI_ADDTEXT, static_cast<uintptr_t>(text.size()), text.constData());
    editor.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, 0UL);
    editor.resize(640, 480);
    editor.show();
    return application.exec();
}
