; #if without #endif
; error: 4: #if without #endif
 nop
#ifdef X
 nop
