#include "bridge/call.h"
