/*
 * Passes control to run(), which never returns, so main gives no status.
 */
#include "src/lib/run.h"

int main() { kavro::run(); }
