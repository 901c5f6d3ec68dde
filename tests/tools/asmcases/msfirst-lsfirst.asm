; .msfirst and .lsfirst switch the byte order of .dw and .word
; bytes: 12 34 00 01 34 12
 .msfirst
 .dw 1234h
 .word 1
 .lsfirst
 .dw 1234h
