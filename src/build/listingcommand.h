#pragma once

class frmNotePad;

// Compile > Listing: saves the document as F2 does, assembles its file as the
// build reads it, writes BASE.lst beside the source (each line's number,
// address, bytes and clock cycles beside the line itself) and shows it in a
// document window. The build is not run and nothing in the build folder
// changes. A source with errors still gets its listing, and the user is told.
void makeListing(frmNotePad &document);
