#pragma once

#include <QByteArray>
#include <QHash>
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
// source line starts at, and every name the build defined (labels and
// equates, the includes' too). Built from one assembly of the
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
    // The value of the label or equate name (exact), as an address; none
    // for a value outside 0000-FFFF.
    std::optional<quint16> label(const QString &name) const;
    // The value of the label or equate name (exact), whatever it is.
    std::optional<int32_t> value(const QString &name) const;
    // value() as the debugger's expressions ask for it; good while the map lives.
    ti82debug::LabelLookup labelLookup() const;
    // The nearest label at or below address, with "+N" past it; the address
    // in hex when no label is near.
    QString nameOf(quint16 address) const;
    // The first name by alphabet of an equate (or label) whose value is
    // value: what a routine outside the program is called; empty when none.
    QString equateAt(quint16 value) const;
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
    // Every file the build read, bytes or not (an include of equates alone), each under its fileKey().
    const QStringList &filesRead() const { return m_filesRead; }
    // Whether the build read the file at path: the source or one of its includes.
    bool readFile(const QString &path) const { return m_filesRead.contains(fileKey(path)); }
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
    QStringList m_filesRead;
    QList<QPair<quint16, QString>> m_labels; // sorted by value; what addresses are called
    QHash<QString, int32_t> m_values;        // labels and equates
    QByteArray m_image;
    quint16 m_origin = 0;
};
