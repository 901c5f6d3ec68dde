; *=e and $=e set the location counter as .org e
; bytes: 01 00 00 02 00 03
 .org 100h
 .db 1
 *=*+2
 .db 2
 $=$+1
 .db 3
