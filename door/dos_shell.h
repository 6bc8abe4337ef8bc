// The sysop's shell, opened with ALT-D: the screen is saved, the shell runs on
// the sysop's terminal, its exit status is shown and the screen is put back.
#pragma once

struct Call;

void dos_shell(Call& call);
