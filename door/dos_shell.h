// The sysop's shell, opened with ALT-D.
#pragma once

void dos_shell();
