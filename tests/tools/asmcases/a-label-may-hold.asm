; a label may hold . ? @ # $
; bytes: 03 02
a.b = 3
 .db a.b
q?@#$ = 1
 .db 2
