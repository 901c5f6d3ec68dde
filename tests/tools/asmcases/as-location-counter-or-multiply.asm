; * as location counter or multiply
; bytes: 64 65 06 C8
 .org 100
 .db *, *+1, 2*3, **2
