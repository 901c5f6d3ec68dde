; port too large
; error: 3: port number out of range
 out (256),a
