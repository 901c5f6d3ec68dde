; .addinstr with an opcode that is no hex
; error: 3: .addinstr: the opcode
 .addinstr LDX * DZ21 4 NOP 1
