; a shift of (ix+d) that copies the result to a register: every shift, either operand order
; bytes: DD CB 01 00 FD CB FF 09 DD CB 02 12 DD CB 03 1B
; bytes: DD CB 04 24 DD CB 05 2D DD CB 06 37 DD CB 07 38
; bytes: DD CB 01 00
 rlc b,(ix+1)
 rrc c,(iy-1)
 rl d,(ix+2)
 rr e,(ix+3)
 sla h,(ix+4)
 sra l,(ix+5)
 sll a,(ix+6)
 srl b,(ix+7)
 rlc (ix+1),b
