#pragma once

class frmNotePad;

// Compile > Save + Compile (F2).
void CompileSave(frmNotePad &document);
// Compile > Compile Without Saving.
void CompileWithoutSaving(frmNotePad &document);
