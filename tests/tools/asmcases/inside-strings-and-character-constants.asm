; ; inside strings and character constants
; bytes: 3B 3B 00
 .db ";", ';' ; a comment with "quotes" and ';'
 nop ;x
