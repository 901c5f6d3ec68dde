; #include finds its file whatever the case of each part of the path
; bytes: 05 05
#include "SUB/I.INC"
#include "Sub/i.Inc"
