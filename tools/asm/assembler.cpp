#include "assembler.h"

#include "expression.h"
#include "instructionencoder.h"
#include "lexicon.h"
#include "sourcescan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace z80asm {

using namespace scan;

namespace {

constexpr int MaxConditionalDepth = 32;
constexpr int MaxIncludeDepth = 16;
constexpr int32_t AddressSpace = 0x10000;

bool isPreprocessorDirective(const std::string &name)
{
    return lexicon::kindsOf(name) & lexicon::Preprocessor;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isRegularFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && upper(a) == upper(b);
}

// The items of a `.db` or `.dw`: a bare one is one empty item, as `.db 1,,2` has one.
std::vector<std::string_view> dataItems(std::string_view operands)
{
    if (trim(operands).empty())
        return {std::string_view()};
    return splitOperands(operands);
}

} // namespace

Assembler::Assembler(std::vector<std::string> includeDirs, LabelCase labelCase)
    : m_includeDirs(std::move(includeDirs))
    , m_labelCase(labelCase)
{
}

AssemblyResult Assembler::assembleFile(const std::string &path, const std::string &displayName)
{
    m_files.clear();
    const std::string *text = nullptr;
    std::string why;
    if (!readFile(path, text, why)) {
        AssemblyResult result;
        result.fileError = true;
        result.errors.push_back({displayName, 0, "cannot read the source: " + why});
        return result;
    }
    m_path = path;
    return run(*text, displayName, folderOf(path));
}

AssemblyResult Assembler::assembleText(std::string_view text, const std::string &displayName)
{
    m_files.clear();
    m_path.clear();
    return run(std::string(text), displayName, ".");
}

AssemblyResult Assembler::run(const std::string &text, const std::string &displayName, const std::string &mainFolder)
{
    m_searchDirs = m_includeDirs;
    if (m_searchDirs.empty())
        m_searchDirs.push_back(mainFolder);
    m_symbols.clear();
    m_definitions.clear();
    m_lines.clear();
    m_foldedKeys.clear();
    m_errors.clear();
    m_echoes.clear();
    m_fileError = false;
    m_phaseErrorReported = false;
    m_overflowReported = false;

    for (int pass = 1; pass <= 2; ++pass) {
        resetPass(pass);
        processText(text, displayName);
        finishLine();
        if (pass == 2) {
            for (const Conditional &c : m_conditionals)
                m_errors.push_back({++m_ordinal, {c.file, c.line, "#if without #endif"}});
        }
    }

    AssemblyResult result;
    std::stable_sort(m_errors.begin(), m_errors.end(),
                     [](const PendingError &a, const PendingError &b) { return a.ordinal < b.ordinal; });
    for (PendingError &e : m_errors) {
        if (!e.diagnostic.warning)
            result.errors.push_back(e.diagnostic);
        result.diagnostics.push_back(std::move(e.diagnostic));
    }
    result.echoes = std::move(m_echoes);
    for (const auto &entry : m_symbols) {
        if (entry.second.definition < m_definitions.size())
            m_definitions[entry.second.definition].value = entry.second.value;
    }
    result.symbols = std::move(m_definitions);
    result.lines = std::move(m_lines);
    m_currentLine = SIZE_MAX;
    result.fileError = m_fileError;
    if (m_highest >= m_lowest) {
        result.origin = m_lowest;
        result.image.assign(m_memory.begin() + m_lowest, m_memory.begin() + m_highest + 1);
    }
    return result;
}

void Assembler::resetPass(int pass)
{
    m_pass = pass;
    m_ordinal = 0;
    m_lc = 0;
    m_module.clear();
    m_macros.clear();
    m_conditionals.clear();
    m_includeDepth = 0;
    m_currentLine = SIZE_MAX;
    if (pass == 2) {
        m_memory.assign(AddressSpace, 0);
        m_lowest = AddressSpace;
        m_highest = -1;
    }
}

void Assembler::processText(const std::string &text, const std::string &displayName)
{
    const std::string *savedFile = m_file;
    const int savedLine = m_line;
    m_file = &displayName;
    m_line = 0;

    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        size_t end = i;
        while (end < size && text[end] != '\n' && text[end] != '\r' && text[end] != '\x1A')
            ++end;
        ++m_line;
        const std::string_view line(text.data() + i, end - i);
        if (m_pass == 2)
            recordLine(line);
        processLine(line);
        if (end >= size || text[end] == '\x1A')
            break; // DOS editors end a text file with Ctrl-Z
        // CR LF, LF and a lone CR each end one line.
        i = end + ((text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ? 2 : 1);
    }

    m_file = savedFile;
    m_line = savedLine;
}

void Assembler::processLine(std::string_view line)
{
    ++m_ordinal;
    const std::string_view code = stripComment(line);

    size_t first = 0;
    while (first < code.size() && isSpace(code[first]))
        ++first;
    if (first + 1 < code.size() && (code[first] == '#' || code[first] == '.') && isIdentStart(code[first + 1])) {
        size_t end = first + 1;
        while (end < code.size() && isIdentChar(code[end]))
            ++end;
        const std::string name = upper(code.substr(first + 1, end - first - 1));
        if (isPreprocessorDirective(name)) {
            processPreprocessor(name, code.substr(end));
            return;
        }
    }
    if (!active())
        return;

    std::string expanded;
    std::string_view text = code;
    if (!m_macros.empty()) {
        std::string why;
        std::vector<std::string> warnings;
        const bool expandedWell = m_macros.expand(code, expanded, why, &warnings);
        for (std::string &w : warnings)
            warning(std::move(w));
        if (!expandedWell) {
            error(why);
            return;
        }
        text = expanded;
    }
    if (text.find('\\') == std::string_view::npos) {
        processStatement(text);
        return;
    }
    for (std::string_view statement : splitStatements(text))
        processStatement(statement);
}

void Assembler::processPreprocessor(std::string_view directive, std::string_view rest)
{
    if (!rest.empty() && !isSpace(rest[0]) && rest[0] != '"' && rest[0] != '(') {
        error("unexpected text after #" + std::string(directive));
        return;
    }
    rest = trim(rest);
    if (directive == "IFDEF" || directive == "IFNDEF" || directive == "IF") {
        if (int(m_conditionals.size()) >= MaxConditionalDepth) {
            error("conditionals nested deeper than " + std::to_string(MaxConditionalDepth));
            return;
        }
        bool condition = false;
        if (active()) {
            if (directive == "IF") {
                std::string expanded;
                std::string why;
                std::vector<std::string> warnings;
                const bool expandedWell = m_macros.expand(rest, expanded, why, &warnings);
                for (std::string &w : warnings)
                    warning(std::move(w));
                if (!expandedWell) {
                    error(why);
                } else {
                    ExpressionEvaluator::Result r = evaluator(true).evaluate(expanded);
                    if (!r.ok())
                        error("#if: " + r.error);
                    else
                        condition = r.value != 0;
                }
            } else {
                if (rest.empty() || !isIdentStart(rest[0]))
                    error("#" + std::string(directive) + " needs a macro name");
                condition = m_macros.isDefined(rest) == (directive == "IFDEF");
            }
            m_conditionals.push_back({condition, condition, false, *m_file, m_line});
        } else {
            // Inside a skipped branch nothing is evaluated; the entry only keeps #endif paired.
            m_conditionals.push_back({false, true, false, *m_file, m_line});
        }
        return;
    }
    if (directive == "ELSE") {
        if (m_conditionals.empty()) {
            error("#else without #if");
            return;
        }
        Conditional &c = m_conditionals.back();
        if (c.elseSeen) {
            error("second #else for one #if");
            return;
        }
        c.elseSeen = true;
        c.active = !c.taken;
        c.taken = true;
        return;
    }
    if (directive == "ENDIF") {
        if (m_conditionals.empty()) {
            error("#endif without #if");
            return;
        }
        m_conditionals.pop_back();
        return;
    }
    if (!active())
        return;

    if (directive == "INCLUDE") {
        processInclude(rest);
        return;
    }
    std::string why;
    if (directive == "DEFINE") {
        why = m_macros.define(rest);
        if (why.empty())
            recordMacro(rest);
    } else if (directive == "DEFCONT")
        why = m_macros.continueLast(rest);
    else if (directive == "UNDEF")
        m_macros.undefine(rest);
    if (!why.empty())
        error(why);
}

void Assembler::processInclude(std::string_view rest)
{
    std::string name;
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '<')) {
        const char close = rest[0] == '"' ? '"' : '>';
        const size_t end = rest.find(close, 1);
        if (end == std::string_view::npos) {
            error("missing closing quote in #include");
            return;
        }
        name = std::string(rest.substr(1, end - 1));
    } else {
        name = std::string(rest);
    }
    if (name.empty()) {
        error("#include needs a file name");
        return;
    }
    // Sources written on DOS name their includes with backslashes.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (m_includeDepth >= MaxIncludeDepth) {
        error("includes nested deeper than " + std::to_string(MaxIncludeDepth) + " (does a file include itself?)");
        return;
    }
    const std::string path = findInclude(name);
    const std::string *text = nullptr;
    std::string why;
    if (path.empty()) {
        m_fileError = true;
        error("cannot open include file \"" + name + "\": " + std::strerror(ENOENT));
        return;
    }
    if (!readFile(path, text, why)) {
        m_fileError = true;
        error("cannot read include file \"" + name + "\": " + why);
        return;
    }
    ++m_includeDepth;
    // The display name must outlive the nested pass over the file.
    const std::string displayName = name;
    const std::string savedPath = std::exchange(m_path, path);
    processText(*text, displayName);
    m_path = savedPath;
    --m_includeDepth;
}

std::string Assembler::findInclude(const std::string &name) const
{
    const auto usable = [this](const std::string &path) {
        return isRegularFile(path) && (!m_includeFilter || m_includeFilter(path));
    };
    if (!name.empty() && name[0] == '/')
        return usable(name) ? name : std::string();
    for (const std::string &dir : m_searchDirs) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (usable(candidate))
            return candidate;
    }
    // Calculator sources come from a file system that ignores case: accept
    // `ti82.h` for TI82.H when the exact name is not there.
    const size_t slash = name.rfind('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string sub = slash == std::string::npos ? std::string() : "/" + name.substr(0, slash);
    for (const std::string &dir : m_searchDirs) {
        if (dir.empty())
            continue;
        const std::string folder = dir + sub;
        DIR *d = ::opendir(folder.c_str());
        if (!d)
            continue;
        std::string found;
        while (dirent *e = ::readdir(d)) {
            if (equalsNoCase(e->d_name, leaf) && usable(folder + "/" + e->d_name)) {
                found = folder + "/" + e->d_name;
                break;
            }
        }
        ::closedir(d);
        if (!found.empty())
            return found;
    }
    return {};
}

bool Assembler::readFile(const std::string &path, const std::string *&text, std::string &why)
{
    auto it = m_files.find(path);
    if (it != m_files.end()) {
        text = &it->second;
        return true;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    std::string content;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    const bool failed = std::ferror(f);
    const int savedErrno = errno;
    std::fclose(f);
    if (failed) {
        why = std::strerror(savedErrno ? savedErrno : EIO);
        return false;
    }
    text = &m_files.emplace(path, std::move(content)).first->second;
    return true;
}

void Assembler::processStatement(std::string_view statement)
{
    ++m_ordinal;
    m_statementAddress = m_lc;
    size_t pos = 0;
    std::string_view label;
    // Anything that starts in column 1 with a letter or `_` is a label, even
    // `ret`, and it runs to a blank or `:` whatever it holds (`K_Y-VARS`).
    if (!statement.empty() && isIdentStart(statement[0])) {
        while (pos < statement.size() && !isLabelEnd(statement[pos]))
            ++pos;
        label = statement.substr(0, pos);
        if (pos < statement.size() && statement[pos] == ':')
            ++pos;
    }
    const std::string_view rest = trim(statement.substr(pos));
    // The commonest slip in this dialect: an instruction typed in column 1.
    const std::string hint = !label.empty() && InstructionEncoder::isMnemonic(upper(label))
                                 ? " (" + upper(label) + " in column 1 is a label; indent instructions)"
                                 : std::string();
    if (rest.empty()) {
        if (!label.empty())
            defineLabel(label, m_lc, true, false, true);
        return;
    }

    std::string name;
    std::string_view operands;
    bool directive = false;
    if (rest[0] == '=') {
        name = "EQU";
        operands = rest.substr(1);
        directive = true;
    } else if ((rest[0] == '.' || rest[0] == '#') && rest.size() > 1 && isIdentStart(rest[1])) {
        size_t end = 1;
        while (end < rest.size() && isIdentChar(rest[end]))
            ++end;
        name = upper(rest.substr(1, end - 1));
        operands = rest.substr(end);
        directive = true;
    } else if (isIdentStart(rest[0])) {
        size_t end = 0;
        while (end < rest.size() && isIdentChar(rest[end]))
            ++end;
        name = upper(rest.substr(0, end));
        operands = rest.substr(end);
        if (!operands.empty() && !isSpace(operands[0])) {
            error("unexpected '" + std::string(1, operands[0]) + "' after " + name + hint);
            return;
        }
        if (name == "EQU")
            directive = true;
    } else {
        error("unexpected '" + std::string(1, rest[0]) + "'" + hint);
        return;
    }
    operands = trim(operands);

    if (directive) {
        processDirective(name, label, operands);
        return;
    }
    if (!label.empty())
        defineLabel(label, m_lc, true, false, true);
    if (!InstructionEncoder::isMnemonic(name)) {
        error("unknown instruction: " + name + hint);
        advance(1);
        return;
    }
    processInstruction(name, operands);
}

void Assembler::processInstruction(const std::string &mnemonic, std::string_view operands)
{
    std::vector<uint8_t> &bytes = m_instructionBytes;
    bytes.clear();
    ExpressionEvaluator eval = evaluator();
    InstructionEncoder encoder(eval, m_lc);
    switch (encoder.encode(mnemonic, operands, bytes)) {
    case InstructionEncoder::Outcome::Ok:
        if (m_pass == 2 && m_currentLine < m_lines.size()) {
            const Cycles cycles = cyclesOf(bytes.data(), bytes.size());
            m_lines[m_currentLine].cycles.taken += cycles.taken;
            m_lines[m_currentLine].cycles.notTaken += cycles.notTaken;
        }
        place(bytes.data(), bytes.size());
        break;
    case InstructionEncoder::Outcome::UnknownMnemonic:
        error("unknown instruction: " + mnemonic);
        advance(1);
        break;
    case InstructionEncoder::Outcome::Error:
        error(encoder.error());
        // Keep the layout of the lines after it the same in both passes.
        if (bytes.empty())
            advance(1);
        else
            place(bytes.data(), bytes.size());
        break;
    }
}

const Assembler::DirectiveEntry *Assembler::findDirective(std::string_view name)
{
    static const std::unordered_map<std::string_view, DirectiveEntry> table = {
        {"EQU", {&Assembler::directiveEqu, true}},
        {"SET", {&Assembler::directiveEqu, true}},
        {"ORG", {&Assembler::directiveOrg, false}},
        {"DB", {&Assembler::directiveBytes, false}},
        {"BYTE", {&Assembler::directiveBytes, false}},
        {"TEXT", {&Assembler::directiveBytes, false}},
        {"DW", {&Assembler::directiveWords, false}},
        {"WORD", {&Assembler::directiveWords, false}},
        {"BLOCK", {&Assembler::directiveSkip, false}},
        {"DS", {&Assembler::directiveSkip, false}},
        {"FILL", {&Assembler::directiveFill, false}},
        {"CHK", {&Assembler::directiveCheck, false}},
        {"ECHO", {&Assembler::directiveEcho, false}},
        {"MODULE", {&Assembler::directiveModule, false}},
        // .end marks the end, yet TASM goes on assembling what follows; the
        // listing directives have nothing to control here.
        {"END", {&Assembler::directiveNothing, false}},
        {"LIST", {&Assembler::directiveNothing, false}},
        {"NOLIST", {&Assembler::directiveNothing, false}},
        {"EJECT", {&Assembler::directiveNothing, false}},
        {"PAGE", {&Assembler::directiveNothing, false}},
        {"TITLE", {&Assembler::directiveNothing, false}},
    };
    if (!(lexicon::kindsOf(name) & lexicon::Directive))
        return nullptr;
    const auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

bool Assembler::isDirective(std::string_view name)
{
    return findDirective(name) != nullptr;
}

void Assembler::processDirective(const std::string &name, std::string_view label, std::string_view operands)
{
    const DirectiveEntry *entry = findDirective(name);
    if (!entry || !entry->namesValue) {
        if (!label.empty())
            defineLabel(label, m_lc, true, false, true);
    }
    if (!entry) {
        error("unknown directive: ." + name);
        return;
    }
    const ExpressionEvaluator eval = evaluator();
    (this->*entry->handler)(DirectiveCall{name, label, operands, eval});
}

void Assembler::directiveEqu(const DirectiveCall &call)
{
    const bool isSet = call.name == "SET";
    if (call.label.empty()) {
        error("." + call.name + " needs a label in column 1");
        return;
    }
    ExpressionEvaluator::Result r = call.eval.evaluate(call.operands);
    if (!r.ok()) {
        error(r.error);
        defineLabel(call.label, 0, false, isSet, false);
        return;
    }
    defineLabel(call.label, r.value, r.known, isSet, false);
}

void Assembler::directiveOrg(const DirectiveCall &call)
{
    int32_t v;
    if (!evaluateNow(call.operands, v, ".org"))
        return;
    if (v < 0 || v > 0xFFFF) {
        error(".org address out of range (0..$FFFF): " + std::to_string(v));
        return;
    }
    m_lc = v;
}

void Assembler::directiveBytes(const DirectiveCall &call)
{
    std::vector<uint8_t> bytes;
    bool reported = false;
    for (std::string_view item : dataItems(call.operands)) {
        if (!item.empty() && item[0] == '"') {
            std::string s;
            if (!decodeString(item, s))
                return;
            bytes.insert(bytes.end(), s.begin(), s.end());
            continue;
        }
        bytes.push_back(uint8_t(dataItem(call.eval, item, 8, "byte", reported)));
    }
    place(bytes.data(), bytes.size());
}

void Assembler::directiveWords(const DirectiveCall &call)
{
    std::vector<uint8_t> bytes;
    bool reported = false;
    for (std::string_view item : dataItems(call.operands)) {
        const int32_t v = dataItem(call.eval, item, 16, "word", reported);
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    place(bytes.data(), bytes.size());
}

void Assembler::directiveSkip(const DirectiveCall &call)
{
    int32_t n;
    if (!evaluateNow(call.operands, n, call.name == "BLOCK" ? ".block" : ".ds"))
        return;
    if (n < 0 || n > AddressSpace) {
        error("." + call.name + " size out of range: " + std::to_string(n));
        return;
    }
    advance(n);
}

void Assembler::directiveFill(const DirectiveCall &call)
{
    const std::vector<std::string_view> items = splitOperands(call.operands);
    if (items.empty() || items.size() > 2) {
        error(".fill takes a count and an optional value");
        return;
    }
    int32_t n;
    if (!evaluateNow(items[0], n, ".fill"))
        return;
    if (n < 0 || n > AddressSpace) {
        error(".fill count out of range: " + std::to_string(n));
        return;
    }
    bool reported = false;
    const int32_t value = items.size() == 2 ? dataItem(call.eval, items[1], 8, "byte", reported) : 0xFF;
    const std::vector<uint8_t> bytes(static_cast<size_t>(n), static_cast<uint8_t>(value));
    place(bytes.data(), bytes.size());
}

void Assembler::directiveCheck(const DirectiveCall &call)
{
    ExpressionEvaluator::Result r = call.eval.evaluate(call.operands);
    if (!r.ok()) {
        error(r.error);
        return;
    }
    uint8_t sum = 0;
    if (m_pass == 2) {
        if (r.value < 0 || r.value > m_lc) {
            error(".chk start must lie between 0 and the current address: " + std::to_string(r.value));
            return;
        }
        for (int32_t a = r.value; a < m_lc && a < AddressSpace; ++a)
            sum = uint8_t(sum + m_memory[size_t(a)]);
    }
    place(&sum, 1);
}

void Assembler::directiveEcho(const DirectiveCall &call)
{
    if (m_pass != 2)
        return;
    std::string line;
    for (std::string_view item : splitOperands(call.operands)) {
        if (!item.empty() && item[0] == '"') {
            std::string s;
            if (!decodeString(item, s))
                return;
            line += s;
        } else {
            ExpressionEvaluator::Result r = call.eval.evaluate(item);
            if (!r.ok()) {
                error(r.error);
                return;
            }
            line += std::to_string(r.value);
        }
    }
    m_echoes.push_back(line);
}

void Assembler::directiveModule(const DirectiveCall &call)
{
    if (call.operands.empty() || !isIdentStart(call.operands[0])) {
        error(".module needs a name");
        return;
    }
    m_module = m_labelCase == LabelCase::IgnoreCase ? upper(call.operands) : std::string(call.operands);
}

void Assembler::directiveNothing(const DirectiveCall &) {}

int32_t Assembler::dataItem(const ExpressionEvaluator &eval, std::string_view item, int bits, const char *what,
                            bool &reported)
{
    // A wrong value still takes its place, so later addresses stay the same in
    // both passes; only the first problem of a statement is reported.
    if (trim(item).empty()) {
        warning(std::string("empty ") + what + " item taken as 0");
        return 0;
    }
    ExpressionEvaluator::Result r = eval.evaluate(item);
    if (!r.ok()) {
        if (!reported)
            error(r.error);
        reported = true;
        return 0;
    }
    const int32_t low = -(int32_t(1) << (bits - 1));
    const int32_t high = (int32_t(1) << bits) - 1;
    if (r.known && (r.value < low || r.value > high)) {
        const int32_t cut = r.value & high;
        warning(std::string(what) + " value out of range (" + std::to_string(low) + ".." + std::to_string(high)
                + "): " + std::to_string(r.value) + " is cut to " + std::to_string(cut));
        return cut;
    }
    return r.value;
}

bool Assembler::decodeString(std::string_view quoted, std::string &out)
{
    if (quoted.size() < 2 || quotedLength(quoted, 0) != quoted.size() || quoted.back() != '"') {
        error("bad string (a missing closing quote?): " + std::string(quoted));
        return false;
    }
    out.clear();
    const size_t end = quoted.size() - 1;
    for (size_t i = 1; i < end; ++i) {
        char c = quoted[i];
        if (c == '\\') {
            const char e = quoted[++i];
            switch (e) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits name the byte (`\101` is A).
                    unsigned value = 0;
                    for (int digits = 0; digits < 3 && i < end && quoted[i] >= '0' && quoted[i] <= '7'; ++digits)
                        value = value * 8 + unsigned(quoted[i++] - '0');
                    --i;
                    c = char(value & 0xFF);
                } else {
                    // TASM has no other escapes: `\q` is q, `\\` a backslash, `\"` a quote.
                    c = e;
                }
                break;
            }
        }
        out.push_back(c);
    }
    return true;
}

std::string Assembler::symbolKey(std::string_view name) const
{
    // Labels that start with `_` belong to the current .module. A blank cannot
    // occur in a label, so a scoped name never meets a global one.
    if (!name.empty() && name[0] == '_')
        return m_module + " " + std::string(name);
    return std::string(name);
}

const Assembler::Symbol *Assembler::findSymbol(std::string_view name) const
{
    const std::string key = symbolKey(name);
    auto it = m_symbols.find(key);
    if (it == m_symbols.end() && m_labelCase == LabelCase::IgnoreCase) {
        const auto folded = m_foldedKeys.find(upper(key));
        if (folded != m_foldedKeys.end())
            it = m_symbols.find(folded->second);
    }
    return it == m_symbols.end() ? nullptr : &it->second;
}

void Assembler::defineLabel(std::string_view name, int32_t value, bool known, bool isSet, bool isAddress)
{
    const std::string key = symbolKey(name);
    auto it = m_symbols.find(key);
    if (it == m_symbols.end()) {
        Symbol s;
        s.value = value;
        s.known = known;
        s.isSet = isSet;
        s.isAddress = isAddress;
        s.pass = m_pass;
        s.ordinal = m_ordinal;
        s.definition = m_definitions.size();
        SymbolDefinition d;
        d.name = std::string(name);
        d.kind = isAddress ? SymbolDefinition::Label : SymbolDefinition::Equate;
        if (!name.empty() && name[0] == '_')
            d.module = m_module;
        d.file = m_file ? *m_file : std::string();
        d.path = m_path;
        d.line = m_line;
        m_definitions.push_back(std::move(d));
        if (m_labelCase == LabelCase::IgnoreCase)
            m_foldedKeys.emplace(upper(key), key);
        m_symbols.emplace(key, s);
        return;
    }
    Symbol &s = it->second;
    const bool redefinable = isSet && s.isSet;
    if (!redefinable && s.ordinal != m_ordinal) {
        // The first pass keeps the first definition; the second reports the others.
        error("duplicate label: " + std::string(name));
        return;
    }
    if (m_pass == 2 && isAddress && s.known && s.value != value && !m_phaseErrorReported) {
        m_phaseErrorReported = true;
        error("label " + std::string(name) + " moved between passes (a forward reference that changes sizes?)");
    }
    s.value = value;
    s.known = known;
    s.pass = m_pass;
}

ExpressionEvaluator Assembler::evaluator(bool definedAboveOnly) const
{
    return ExpressionEvaluator(m_statementAddress, [this, definedAboveOnly](std::string_view name) {
        SymbolValue v;
        const Symbol *symbol = findSymbol(name);
        if (symbol && symbol->known && (!definedAboveOnly || symbol->pass == m_pass)) {
            v.state = SymbolValue::Known;
            v.value = symbol->value;
        } else if (m_pass == 1 && !definedAboveOnly) {
            v.state = SymbolValue::NotYetKnown;
        } else {
            v.state = SymbolValue::Undefined;
        }
        return v;
    });
}

bool Assembler::evaluateNow(std::string_view expr, int32_t &value, const char *what)
{
    ExpressionEvaluator::Result r = evaluator().evaluate(expr);
    if (!r.ok()) {
        error(r.error);
        return false;
    }
    if (!r.known) {
        // Its value sets the addresses of what follows, so it must be known in the first pass.
        errorNow(std::string(what) + " uses a label defined further down");
        return false;
    }
    value = r.value;
    return true;
}

void Assembler::place(const uint8_t *bytes, size_t count)
{
    if (m_pass == 2 && count > 0 && m_currentLine < m_lines.size()) {
        LineRecord &record = m_lines[m_currentLine];
        if (record.bytes.empty())
            record.address = m_lc;
        record.bytes.insert(record.bytes.end(), bytes, bytes + count);
    }
    if (m_pass == 2) {
        for (size_t i = 0; i < count; ++i) {
            const int32_t a = m_lc + int32_t(i);
            if (a >= AddressSpace) {
                if (!m_overflowReported) {
                    m_overflowReported = true;
                    error("code runs past address $FFFF");
                }
                break;
            }
            m_memory[size_t(a)] = bytes[i];
            m_lowest = std::min(m_lowest, a);
            m_highest = std::max(m_highest, a);
        }
    }
    advance(int32_t(count));
}

void Assembler::advance(int32_t count)
{
    m_lc += count;
    if (m_lc > AddressSpace)
        m_lc = AddressSpace;
}

void Assembler::recordLine(std::string_view text)
{
    finishLine();
    LineRecord record;
    record.file = m_file ? *m_file : std::string();
    record.path = m_path;
    record.line = m_line;
    record.inMain = m_includeDepth == 0;
    record.module = m_module;
    record.address = m_lc;
    record.text = std::string(text);
    m_currentLine = m_lines.size();
    m_lines.push_back(std::move(record));
}

void Assembler::finishLine()
{
    // A line without bytes shows where it leaves the location counter, so
    // an .org line shows its new address.
    if (m_currentLine < m_lines.size() && m_lines[m_currentLine].bytes.empty())
        m_lines[m_currentLine].address = m_lc;
}

void Assembler::recordMacro(std::string_view definition)
{
    // Macros are defined again in every pass; the second pass's are the ones kept.
    if (m_pass != 2)
        return;
    size_t end = 0;
    while (end < definition.size() && !isSpace(definition[end]) && definition[end] != '(')
        ++end;
    SymbolDefinition d;
    d.name = std::string(definition.substr(0, end));
    d.kind = SymbolDefinition::Macro;
    d.file = m_file ? *m_file : std::string();
    d.path = m_path;
    d.line = m_line;
    m_definitions.push_back(std::move(d));
}

void Assembler::error(std::string message)
{
    if (m_pass == 2)
        errorNow(std::move(message));
}

void Assembler::errorNow(std::string message)
{
    m_errors.push_back({m_ordinal, {m_file ? *m_file : std::string(), m_line, std::move(message), false}});
}

void Assembler::warning(std::string message)
{
    if (m_pass == 2)
        m_errors.push_back({m_ordinal, {m_file ? *m_file : std::string(), m_line, std::move(message), true}});
}

} // namespace z80asm
