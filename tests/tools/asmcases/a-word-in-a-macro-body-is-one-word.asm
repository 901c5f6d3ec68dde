; a .word in a macro body is one word
; bytes: 05 00
#define dw(x) .dw x
 dw(5)
