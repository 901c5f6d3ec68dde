#pragma once

#include <QByteArrayView>

#include <string>
#include <vector>

class PictureEditor;
class frmNotePad;

// The Edit menu's sprite commands on a document window. A sprite is a label
// and the `.db` rows after it (lang/sprites.h); the caret picks it when it
// stands on the label or a row. Every change to the text is one undo step.

// Opens the sprite under the caret in the editor; OK writes its rows back in
// the notation and layout they were written in.
void editSprite(frmNotePad &document, PictureEditor &editor);
// Asks for a label, draws a new 8x8 sprite and inserts its rows at the
// caret's line.
void insertSprite(frmNotePad &document, PictureEditor &editor);
// Asks for a PNG or PBM picture and a label and inserts the picture's rows
// at the caret's line.
void importPicture(frmNotePad &document);
// The same for the picture on the clipboard.
void pastePicture(frmNotePad &document);
// Writes the sprite under the caret (or a 768-byte screen) as a PNG file.
void exportSprite(frmNotePad &document);
// The document's lines as the sprite reader takes them: CR, LF and CR LF
// each end one, so line numbers match the text box's.
std::vector<std::string> documentLines(QByteArrayView text);
