; .addinstr with an operand field wider than 32 bits: the value fills its low bytes, its sign the rest
; bytes: DD 78 56 34 12 00 00 00 DD FF FF FF FF FF FF FF DD 00 02 00 00 00 00 00
 .addinstr LDW * DD 8 NOP 1
 .addinstr LDS * DD 8 NOP 1 9
 ldw 12345678h
 ldw -1
 lds 1
