; #undef
; bytes: 02
#define X
#undef X
#ifdef X
 .db 1
#else
 .db 2
#endif
