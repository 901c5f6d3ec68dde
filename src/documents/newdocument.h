#pragma once

class DocumentHost;
class EditorState;

// File > New: a new empty document "Untitled:N" in the lowest free slot.
void newDocument(DocumentHost &host);
// Tells the user that every slot of the document table is in use.
void reportTableFull(EditorState &state);
