; a label that starts like IX
; bytes: 2A 00 03
IXTAB .equ 300h
 ld hl,(IXTAB)
