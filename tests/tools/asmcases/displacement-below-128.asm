; displacement below -128
; error: 3: displacement out of range
 set 1,(iy-129)
