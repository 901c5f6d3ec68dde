; a relative .addinstr reaches as far as jr does
; error: 5: relative jump out of range (-262 bytes; -128..127 reach)
 .org 9104h
 .addinstr JRX * 18 2 R1 1
 jrx 9000h
