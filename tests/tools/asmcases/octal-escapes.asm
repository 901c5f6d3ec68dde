; octal escapes
; bytes: 41 30
 .db "\101\060"
