; _labels before any .module
; bytes: 00 C3 00 00
_a nop
 jp _a
