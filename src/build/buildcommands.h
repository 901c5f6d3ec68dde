#pragma once

#include "build/buildsettings.h"

class frmNotePad;

// The Compile menu of frmNotePad runs these. A build saves through
// filecommands.h, runs the batch (BatchRun), shows its output in the host's
// Build pane, and is refused while EditorState::buildRunning() says another runs.

// Compile > Save + Compile (F2): saves the document, then builds its file.
// Nothing is built when the save was cancelled or failed.
void compileSave(frmNotePad &document, const BuildSettings &settings = {});
// Compile > Compile Without Saving: asks first, then builds the file as it
// was last saved.
void compileWithoutSaving(frmNotePad &document, const BuildSettings &settings = {});
// Builds the document's file: copies it into the build folder, runs the
// batch there with events going on until it ends (at most the bound), and
// copies the program file beside the source when this build wrote it. Every
// problem is told to the user; on any of them no program file is copied.
void runBuild(frmNotePad &document, const BuildSettings &settings = {});
