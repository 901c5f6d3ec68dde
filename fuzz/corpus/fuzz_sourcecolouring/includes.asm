#include "self.inc"
#include <open.inc>
#include missing.h
#include "TI82.H"
