#include "ti82.h"
 .org 9327h
start:
 bcall(_clrlcdf)
 ld hl,msg
 ld b,(hl)
 inc hl
 ret
msg: .db "HELLO",0
 .end
