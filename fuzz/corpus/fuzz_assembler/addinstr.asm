 .addinstr LDW * DD 8 NOP 1
 .addinstr LDS * DD 8 NOP 1 9
 ldw 12345678h
 ldw -1
 lds 1
 .org 9104h
 .addinstr JRX * 18 2 R1 1
 jrx 9000h
 .org 100h
 .db 1,2,3,4
 *= 101h
 .db 9,8
 .org 104h
