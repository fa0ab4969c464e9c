// placeholder: implemented by the owner of support/url.h
#include "support/url.h"
