; .export, .sym and .avsym write nothing into the image
; bytes: 00
 .export start
 .sym "prog.sym"
 .avsym "prog.avs"
start: nop
