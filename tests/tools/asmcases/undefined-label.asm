; undefined label
; error: 3: undefined label: nowhere
 jp nowhere
