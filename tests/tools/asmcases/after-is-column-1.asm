; after \ is column 1
; bytes: 00 C3 01 00 C3 01 00
 nop\lbl: jp lbl\ jp lbl
