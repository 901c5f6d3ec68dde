; .addinstr adds instructions in TASM's table-line form: an immediate word, none, and a relative byte
; bytes: DD 21 34 12 00 00 18 FE ED 71
 .addinstr LDX * DD21 4 NOP 1
 .addinstr NOP2 "" 0000 2 NOP 1
 .addinstr JRX * 18 2 R1 1
 .addinstr OUTZ (C),0 ED71 2 NOP 1
 ldx 1234h
 nop2
 jrx $
 outz (c),0
