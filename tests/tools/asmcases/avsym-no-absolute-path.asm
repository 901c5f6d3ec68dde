; .avsym names no absolute path
; error: 3: .avsym may write only in the source's folder or below (a relative path without ..): /tmp/x.avs
 .avsym "/tmp/x.avs"
 nop
