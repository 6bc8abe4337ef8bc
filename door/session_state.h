// The door kit's own hold on the call's state, for the door kit's units and
// for tests that set up a call; everyone else reads door_session().
#pragma once

#include "door/session.h"

DoorSession& session_state();
