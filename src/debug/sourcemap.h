#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "ti82debug/machineexpression.h"

#include <optional>
#include <vector>

namespace z80asm {
struct AssemblyResult;
}

// A line of a source file: the file's path as the assembler read it and the
// line from 1.
struct SourceLocation {
    QString path;
    int line = 0;
    bool operator==(const SourceLocation &other) const { return line == other.line && path == other.path; }
};

// What the debugger knows of the program it runs, from the assembler's line
// records: which source line put the byte at an address, which address a
// source line starts at, and the labels. Built from one assembly of the
// saved source (never of the text in the window, which may have moved on).
class SourceMap {
public:
    SourceMap() = default;
    explicit SourceMap(const z80asm::AssemblyResult &result);

    // The line whose bytes include address.
    std::optional<SourceLocation> location(quint16 address) const;
    // The address of the first byte of line in the file at path, when that
    // line itself put bytes into the program.
    std::optional<quint16> codeAddress(const QString &path, int line) const;
    // The value of the label name (exact).
    std::optional<quint16> label(const QString &name) const;
    // label() as the debugger's expressions ask for it; good while the map lives.
    ti82debug::LabelLookup labelLookup() const;
    // The nearest label at or below address, with "+N" past it; the address
    // in hex when no label is near.
    QString nameOf(quint16 address) const;
    // For each of the 65536 addresses, a number that is the same for the
    // bytes of one source line and differs between lines; 0 where no line put
    // a byte.
    QList<quint32> lineKeys() const;
    // The bytes the assembler placed from origin on.
    const QByteArray &image() const { return m_image; }
    quint16 origin() const { return m_origin; }
    bool isEmpty() const { return m_lines.empty(); }
    // Every file that put bytes into the program, the source and its includes,
    // each under its fileKey().
    const QStringList &files() const { return m_files; }
    // Whether the file at path put bytes into the program.
    bool hasFile(const QString &path) const { return m_files.contains(fileKey(path)); }
    // The one name of a file, however a path names it: its canonical path,
    // or its absolute path while it does not exist.
    static QString fileKey(const QString &path);

private:
    struct Line {
        quint16 address;
        quint16 length;
        int file;
        int line;
    };
    std::vector<Line> m_lines;    // in the order read
    std::vector<int> m_byAddress; // indexes of m_lines sorted by address
    QStringList m_files;
    QList<QPair<quint16, QString>> m_labels; // sorted by value
    QByteArray m_image;
    quint16 m_origin = 0;
};
