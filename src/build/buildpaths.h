#pragma once

#include <QString>

// Where one build reads and writes: the user's source, its copy in the build
// folder, the batch, the program file the batch writes there, and the
// target beside the source that receives it.
struct BuildPaths {
    QString source;       // the document's file
    QString sourceFolder; // the folder of that file, where includes beside it are found
    QString fileName;     // the source's name, also the name of its copy in the build folder
    QString base;         // the name without its extension; empty when there is none
    QString buildFolder;  // where the batch runs: exec/ beside the program, or the user's copy of it
    QString batch;        // crasm.bat in the build folder
    QString sourceCopy;   // buildFolder/fileName
    QString programFile;  // buildFolder/BASE.82p
    QString target;       // the source with its extension replaced by .82p

    // The paths for a build of source in buildFolder.
    static BuildPaths inFolder(const QString &buildFolder, const QString &source);
};
