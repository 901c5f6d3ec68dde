; strings with escapes
; bytes: 0A 0D 09 5C 22 61 62 00
 .db "\n\r\t\\\"", "ab", 0
