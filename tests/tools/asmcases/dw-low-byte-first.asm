; .dw low byte first
; bytes: 34 12 FF FF 41 00
 .dw 1234h, -1, 'A'
