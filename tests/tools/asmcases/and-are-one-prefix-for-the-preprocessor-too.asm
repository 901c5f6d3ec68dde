; # and . are one prefix for the preprocessor too
; bytes: 09
.define X 9
 .ifdef X
 .db X
 .endif
