#pragma once

class DocumentHost;
class Program;

// File > New: a new empty document "Untitled:N" in the lowest free slot.
void NewDocument(DocumentHost &host);
// Tells the user that every slot of the document table is in use.
void ReportTableFull(Program &program);
