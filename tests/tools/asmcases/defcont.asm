; #defcont
; bytes: 01 02
#define PAIR .db 1
#defcont \ .db 2
 PAIR
