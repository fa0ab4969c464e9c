#include "platform/gtk/gtk_platform.h"
