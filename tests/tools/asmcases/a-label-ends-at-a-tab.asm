; a label ends at a tab
; bytes: 01
K_Y-VARS	.equ 56
 .db 1
