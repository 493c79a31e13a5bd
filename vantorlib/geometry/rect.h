// Rectangles and triangles: plain value types passed by value.
#pragma once

#include "vantorlib/core/vector_types.h"

// Two opposite corners, not necessarily sorted; NaN coordinates make the unset rectangle.
typedef struct
{
	xy_t p0, p1;
} rect_t;

// Inclusive pixel bounds: (0,0) to (9,4) is 10 pixels wide and 5 high.
typedef struct
{
	xyi_t p0, p1;
} recti_t;

typedef struct
{
	xyq_t p0, p1;
} rectq_t;

typedef struct
{
	xy_t a, b, c;
} triangle_t;
