; of two files that differ only in case, #include takes the exact match
; bytes: 01 02
#include "sub/two.inc"
#include "sub/TWO.inc"
