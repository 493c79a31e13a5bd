// Out-of-line anchors for the vector types (the operations are inline in the header).
#include "vantorlib/core/vector_types.h"
