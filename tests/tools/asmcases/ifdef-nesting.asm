; #ifdef nesting
; bytes: 02 03 06
#define A
#ifdef A
#ifdef B
 .db 1
#else
 .db 2
#ifndef B
 .db 3
#endif
#endif
#else
#ifdef A
 .db 4
#else
 .db 5
#endif
#endif
 .db 6
