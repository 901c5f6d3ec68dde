; character constants
; bytes: 41 3B 2C 20 27 3E 3B
 .db 'A', ';', ',', ' ', '''
 ld a,';'
