; an .addinstr that takes a form the Z80 has is used, with a warning
; bytes: 3E 07 06 02
; warning: 4: .addinstr LD A,* replaces the Z80's own LD of that form
 .addinstr LD A,* 3E 2 NOP 1
 .addinstr LDQ A,* 3E 2 NOP 1
 ld a,7
 ld b,2
