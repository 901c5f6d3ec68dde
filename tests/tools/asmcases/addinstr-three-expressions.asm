; .addinstr takes at most two expressions, as TASM's own table
; error: 3: at most two expressions
 .addinstr LDX *,*,* DD21 5 NOP 1
