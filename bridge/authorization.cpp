#include "bridge/authorization.h"
