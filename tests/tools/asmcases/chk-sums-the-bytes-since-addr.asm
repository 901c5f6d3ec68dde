; .chk sums the bytes since addr
; bytes: 01 02 03 06 FF 02 01
 .org 8000h
start: .db 1,2,3
 .chk start
 .db 255,2
 .chk 8004h
