#pragma once

class frmMDI;

// File > New: a new empty document "Untitled:N" in the lowest free slot.
void NewDocument(frmMDI &mdi);
