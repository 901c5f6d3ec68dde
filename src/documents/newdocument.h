#pragma once

class frmMDI;

class Program;

// File > New: a new empty document "Untitled:N" in the lowest free slot.
void NewDocument(frmMDI &mdi);
// Tells the user that every slot of the document table is in use.
void ReportTableFull(Program &program);
