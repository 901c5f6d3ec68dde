#pragma once

// Starts a few lines of assembly as a CrASH program in the sandbox: the
// project's crash82.inc first (its names and origin), then a one-letter
// description, then `code`.

#include "asm/assembler.h"
#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"

#include <QByteArray>
#include <QString>

#include <string>

struct SandboxProgram {
    z80asm::AssemblyResult assembly;
    QString error;

    bool ok() const { return error.isEmpty(); }

    // The address of a label of the program; -1 when it has none.
    int address(const std::string &label) const
    {
        for (const z80asm::SymbolDefinition &s : assembly.symbols)
            if (s.name == label)
                return s.value;
        return -1;
    }
};

inline SandboxProgram startSource(ti82::CrashSystem &system, const QByteArray &code)
{
    SandboxProgram program;
    const std::string source = "#include \"crash82.inc\"\n .db \"T\",0\n" + code.toStdString() + "\n";
    z80asm::Assembler assembler({QUILLON_EXEC_SOURCE_DIR});
    program.assembly = assembler.assembleText(source);
    if (!program.assembly.ok()) {
        const z80asm::Diagnostic &d = program.assembly.errors.front();
        program.error = QString::fromStdString(d.file + ":" + std::to_string(d.line) + ": " + d.message);
        return program;
    }
    if (program.assembly.origin != ti82::CrashProgram::StartAddress) {
        program.error = "the program does not start at 9104h";
        return program;
    }
    ti82::CrashProgram crash;
    crash.name = "T";
    crash.image = program.assembly.image;
    std::string why;
    if (!system.start(crash, why))
        program.error = QString::fromStdString(why);
    return program;
}
