; duplicate local in one module
; error: 5: duplicate label: _a
 .module m
_a nop
_a nop
