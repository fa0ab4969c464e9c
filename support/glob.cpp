// placeholder: implemented by the owner of support/glob.h
#include "support/glob.h"
