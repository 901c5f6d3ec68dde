#include "build/buildpaths.h"

#include <QDir>

BuildPaths BuildPaths::inFolder(const QString &buildFolder, const QString &source)
{
    BuildPaths paths;
    paths.source = QDir::fromNativeSeparators(source);
    const qsizetype slash = paths.source.lastIndexOf(QLatin1Char('/'));
    paths.fileName = paths.source.mid(slash + 1);
    paths.sourceFolder = slash < 0 ? QDir::currentPath()
                                   : (slash == 0 ? QStringLiteral("/") : paths.source.left(slash));

    // The extension is the part from the last dot; "AB.H" gives AB and
    // ".h" gives nothing, which no program can be named after.
    const qsizetype dot = paths.fileName.lastIndexOf(QLatin1Char('.'));
    paths.base = dot < 0 ? paths.fileName : paths.fileName.left(dot);

    paths.buildFolder = QDir::fromNativeSeparators(buildFolder);
    paths.batch = paths.buildFolder + QStringLiteral("/crasm.bat");
    paths.sourceCopy = paths.buildFolder + QLatin1Char('/') + paths.fileName;
    const QString programName = paths.base + QStringLiteral(".82p");
    paths.programFile = paths.buildFolder + QLatin1Char('/') + programName;
    paths.target = paths.source.left(slash + 1) + programName;
    return paths;
}
