; .sym names a file only beside the source or below it
; error: 3: .sym may write only in the source's folder or below (a relative path without ..): ../x.sym
 .sym "../x.sym"
 nop
