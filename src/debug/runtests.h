#pragma once

class TestSession;
class frmNotePad;

// Compile > Run Tests: runs the tests of the document as it stands in the
// window (every test_ label), or, when it has none, those of BASE_test
// beside its file, in the TI-82 sandbox off the GUI thread; the Tests pane
// shows them. A second run while one is under way is refused.
void runTests(frmNotePad &document, TestSession &session);
