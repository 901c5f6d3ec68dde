; other escapes are the letter
; bytes: 71 78 34 31 5C 22 08 0C
 .db "\q\x41\\\"\b\f"
