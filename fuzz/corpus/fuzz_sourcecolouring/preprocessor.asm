#include "ti82.h"
#define ADD3(a,b,c) a+b+c
 .db ADD3(1, 2, 3)
#ifdef ADD3
#if ADD3(1,1,1) == 3
 bcall(_clrlcdf)
#else
 nop
#endif
#endif
#ifndef NOPE
 TEXT("x")
#endif
