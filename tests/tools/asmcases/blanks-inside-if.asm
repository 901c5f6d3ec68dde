; blanks inside #if
; bytes: 01
#if 1 0 == 10
 .db 1
#endif
