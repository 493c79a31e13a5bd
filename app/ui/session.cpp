/*
 * Holds the one shared session record, all zero until it is filled.
 */
#include "app/ui/session.h"

ui_session_t ui_session = {};
