#include "build/buildcommands.h"

void CompileSave(frmNotePad &) {}
void CompileWithoutSaving(frmNotePad &) {}
