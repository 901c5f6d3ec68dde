#pragma once

#include <QString>

class DocumentHost;

// Help > Sample Program: the small program that comes with the editor,
// opened so that F2 and F5 work on it at once. The installed files can't be
// written by the user, so it opens from a copy of its own in the user's data
// folder (samples/), made on the first call; a copy already there is the
// user's and is opened as it is.
void openSampleProgram(DocumentHost &host);

// Where the samples are: samples/ beside the program in a build folder, or
// the folder the package installs them in, relative to the program's own.
// Empty when neither has the sample.
QString sampleFolder(const QString &programFolder);
