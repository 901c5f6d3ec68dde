ret
 jp ret
loop: djnz loop
LOOP2 djnz loop2
 jp later
later: halt
 .module m
_a nop
 jp _a
