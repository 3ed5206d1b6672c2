// A board file that reaches up into the online services: the layer check must name this line.
#include <cstdio>

#include "board/SUtils.h"
#include "online/OnlineServices.h"
