#pragma once

class frmNotePad;

// Search > Go to Line: asks for a line number and puts the caret at the
// start of that line.
void goToLine(frmNotePad &document);
