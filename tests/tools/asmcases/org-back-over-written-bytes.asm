; *= back over bytes already written keeps the later bytes, as TASM does, and warns
; bytes: 01 09 08 04
; warning: 7: writes over bytes already written at 0101h
 .org 100h
 .db 1,2,3,4
 *= 101h
 .db 9,8
 .org 104h
