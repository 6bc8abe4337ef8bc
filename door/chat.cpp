#include "door/chat.h"

void sysop_chat() {}
