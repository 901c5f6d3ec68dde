; listing controls write nothing
; bytes: 00
 .codes
 .nocodes
 .page
 .nopage
 .eject
 .title "a title"
 .list
 .nolist
 nop
