; #if with macros and labels
; bytes: 01 03
#define N 3
SIZE .equ 4
#if N*2 == 6
 .db 1
#endif
#if SIZE > 4
 .db 2
#else
 .db 3
#endif
