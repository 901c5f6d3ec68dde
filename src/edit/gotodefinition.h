#pragma once

class frmNotePad;

// Search > Go to Definition (F12, and Ctrl+click): the label, equate or
// macro named at the caret, found as the assembler reads the document, in
// this document or in a file it includes (opened when no window shows it).
// A name the program does not define is said in the status bar.
void goToDefinition(frmNotePad &document);
// Search > Labels: the document's names in a list the user narrows by
// typing; Enter goes to the definition of the one chosen.
void showLabels(frmNotePad &document);
