; #define names a .word
; bytes: 01
#define .db .byte
 .db 1
