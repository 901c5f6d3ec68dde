#pragma once

class frmNotePad;

// Compile > Listing: saves the document as F2 does, assembles its file as the
// build reads it, writes BASE.lst beside the source (a first line that marks
// it as this command's, then each line's number, address, bytes and clock
// cycles beside the line itself) and shows it in a document window: the one
// already showing that file, or a new one. The build is not run and nothing
// in the build folder changes. A source with errors still gets its listing,
// and the user is told. A BASE.lst without the mark is replaced only when
// the user says so; while a window shows BASE.lst with unsaved changes, no
// listing is written.
void makeListing(frmNotePad &document);
