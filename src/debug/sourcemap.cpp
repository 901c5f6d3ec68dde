/*
 * Builds the debugger's index from one AssemblyResult. The constructor keeps each line record that
 * emitted bytes at a 16-bit address as a Line (address, length, file index, line), plus an index
 * array sorted by address. location() searches that array, codeAddress() scans the lines in read
 * order, and lineKeys() spreads the lines over all 65536 addresses. Symbols go into a
 * name-to-value hash and an address-sorted label list, which nameOf() and equateAt() read.
 */
#include "debug/sourcemap.h"

#include "debug/hextext.h"

#include "asm/assembler.h"

#include <QFileInfo>

#include <algorithm>

QString SourceMap::fileKey(const QString &path)
{
    // canonicalFilePath resolves links and "..", but it is empty for a file that does not exist;
    // the absolute path is the fallback then.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

SourceMap::SourceMap(const z80asm::AssemblyResult &result)
{
    QString lastRead;
    for (const z80asm::LineRecord &record : result.lines) {
        // Comparing with the previous record's path first means a run of records from one file
        // costs one fileKey call.
        if (!record.path.empty()) {
            const QString read = QString::fromLocal8Bit(record.path.data(), qsizetype(record.path.size()));
            if (read != lastRead) {
                lastRead = read;
                const QString key = fileKey(read);
                if (!m_filesRead.contains(key))
                    m_filesRead << key;
            }
        }
        // Records with no bytes, or at an address outside 0000-FFFF, stay out of m_lines but were
        // still counted in m_filesRead above.
        if (record.bytes.empty() || record.address < 0 || record.address > 0xFFFF)
            continue;
        // Files are numbered by their first byte-producing line; Line.file is the index into
        // m_files.
        const QString path = fileKey(QString::fromLocal8Bit(record.path.data(), qsizetype(record.path.size())));
        int file = int(m_files.indexOf(path));
        if (file < 0) {
            file = int(m_files.size());
            m_files << path;
        }
        m_lines.push_back(
            {quint16(record.address), quint16(std::min<size_t>(record.bytes.size(), 0xFFFF)), file, record.line});
    }
    m_byAddress.resize(m_lines.size());
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_byAddress[i] = int(i);
    // A stable sort keeps lines at the same address in read order. Because location() walks back
    // from the end, it finds the later one of them first.
    std::stable_sort(m_byAddress.begin(), m_byAddress.end(),
                     [this](int a, int b) { return m_lines[size_t(a)].address < m_lines[size_t(b)].address; });
    for (const z80asm::SymbolDefinition &symbol : result.symbols) {
        if (symbol.kind == z80asm::SymbolDefinition::Macro)
            continue;
        const QString name = QString::fromLatin1(symbol.name.data(), qsizetype(symbol.name.size()));
        // The first definition is the one the assembler keeps.
        if (!m_values.contains(name))
            m_values.insert(name, symbol.value);
        // Only labels within 0000-FFFF name addresses; equates keep just their value in m_values.
        if (symbol.kind == z80asm::SymbolDefinition::Label && symbol.value >= 0 && symbol.value <= 0xFFFF)
            m_labels.append({quint16(symbol.value), name});
    }
    // A stable sort keeps several labels at one address in definition order; nameOf() lands on the
    // last of them (upper_bound, then one step back).
    std::stable_sort(m_labels.begin(), m_labels.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    m_image = QByteArray(reinterpret_cast<const char *>(result.image.data()), qsizetype(result.image.size()));
    m_origin = quint16(result.origin);
}

std::optional<SourceLocation> SourceMap::location(quint16 address) const
{
    // The last line starting at or below address that still covers it.
    auto it = std::upper_bound(m_byAddress.begin(), m_byAddress.end(), address,
                               [this](quint16 value, int index) { return value < m_lines[size_t(index)].address; });
    while (it != m_byAddress.begin()) {
        --it;
        const Line &line = m_lines[size_t(*it)];
        if (address < line.address + line.length)
            return SourceLocation{m_files.at(line.file), line.line};
        // The walk stops once a line starts more than 0x100 bytes below address. Example: address
        // 9D95 is found in a line at 9D93 of length 3, since 9D95 < 9D93 + 3.
        if (address - line.address > 0x100)
            break;
    }
    return std::nullopt;
}

std::optional<quint16> SourceMap::codeAddress(const QString &path, int line) const
{
    // An unknown path gives -1, which no Line has, so the scan finds nothing.
    const int file = int(m_files.indexOf(fileKey(path)));
    // The lines are scanned in read order, so the first record of that line gives the address.
    for (const Line &record : m_lines) {
        if (record.file == file && record.line == line)
            return record.address;
    }
    return std::nullopt;
}

std::optional<quint16> SourceMap::label(const QString &name) const
{
    const std::optional<int32_t> found = value(name);
    if (!found || *found < 0 || *found > 0xFFFF)
        return std::nullopt;
    return quint16(*found);
}

std::optional<int32_t> SourceMap::value(const QString &name) const
{
    const auto found = m_values.constFind(name);
    return found == m_values.constEnd() ? std::nullopt : std::optional<int32_t>(*found);
}

ti82debug::LabelLookup SourceMap::labelLookup() const
{
    return [this](std::string_view name) { return value(QString::fromLatin1(name.data(), qsizetype(name.size()))); };
}

QString SourceMap::nameOf(quint16 address) const
{
    auto it = std::upper_bound(m_labels.begin(), m_labels.end(), address,
                               [](quint16 value, const auto &entry) { return value < entry.first; });
    // Example: with labels start=9D95 and loop=9DA0, address 9DA3 gives "loop+3"; an offset past
    // 0x400, or an address below every label, gives the hex address.
    const QString hex = hexAddress(address);
    if (it == m_labels.begin())
        return hex;
    --it;
    const int offset = address - it->first;
    if (offset == 0)
        return it->second;
    if (offset > 0x400)
        return hex;
    return QStringLiteral("%1+%2").arg(it->second).arg(offset);
}

QString SourceMap::equateAt(quint16 value) const
{
    QString first;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        // The whole hash is scanned; keeping the alphabetically smallest name makes the result
        // independent of hash order.
        if (*it == value && (first.isEmpty() || it.key() < first))
            first = it.key();
    }
    return first;
}

QList<quint32> SourceMap::lineKeys() const
{
    QList<quint32> keys(0x10000, 0);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        const quint32 key = quint32(line.file + 1) << 20 | quint32(line.line & 0xFFFFF);
        // Stops at FFFF, so a line near the top of memory does not wrap round to address 0.
        for (int offset = 0; offset < line.length && line.address + offset <= 0xFFFF; ++offset)
            keys[line.address + offset] = key;
    }
    return keys;
}
