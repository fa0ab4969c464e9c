#include "src/lib/run.h"

#include <cstdlib>

namespace kavro {

void run() { std::exit(0); }

}  // namespace kavro
