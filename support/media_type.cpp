// placeholder: implemented by the owner of support/media_type.h
#include "support/media_type.h"
