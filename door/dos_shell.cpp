#include "door/dos_shell.h"

void dos_shell() {}
