#pragma once

class frmNotePad;

// Search > Find All References (Shift+F12): every place the name at the
// caret is used, as the assembler reads the document and its includes,
// listed in the References pane.
void findReferences(frmNotePad &document);
// Search > Rename Symbol (Shift+F2): asks for a new name for the label,
// equate or macro at the caret and writes it wherever the name is used, in
// the document and the includes it reaches: in their windows when they are
// open (one undo step each), else in their files. Refused with a message,
// changing nothing, when the engine refuses the name (taken, a register or
// an instruction, not a label), when a place lies in a file the build ships,
// or when a file no longer reads as it did when the document was assembled.
void renameSymbol(frmNotePad &document);
