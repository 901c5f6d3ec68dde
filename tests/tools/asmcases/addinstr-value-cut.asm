; an .addinstr value too wide for its field is cut, with a warning, as .db does
; bytes: 3E 2C 3E FF
; warning: 5: LDB value out of range (-128..255): 300 is cut to 44
 .addinstr LDB * 3E 2 NOP 1
 ldb 300
 ldb -1
