; past $FFFF
; error: 4: past address $FFFF
 .org 0FFFFh
 .db 1,2
