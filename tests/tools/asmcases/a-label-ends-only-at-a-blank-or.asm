; a label ends only at a blank or :
; bytes: 01
K_Y-VARS = 56
 .db 1
