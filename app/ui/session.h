// What the interface knows of the frame it serves, filled by the frame at start-up (main thread): the document it
// shows, whether a --script batch runs (no boxes then) and where the path of a file opened as a new project is
// kept for Reload.
#pragma once

#include <cstddef>

#include "app/engine/layered_image.h"

typedef struct
{
	const layered_image_t *doc; // NULL when no frame runs
	int batch;                  // a command file given after --script runs
	char *open_path;            // open_path_size bytes, or NULL
	size_t open_path_size;
} ui_session_t;

extern ui_session_t ui_session;
