; .chk gives the exclusive-or of the bytes since addr, as TASM 3.1 does (its manual says the sum)
; bytes: 01 02 03 00 FF 02 FD
 .org 8000h
start: .db 1,2,3
 .chk start
 .db 255,2
 .chk 8004h
