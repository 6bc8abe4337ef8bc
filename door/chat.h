// The sysop's chat with the caller, entered and left with ALT-C.
#pragma once

void sysop_chat();
