// The error signal that goes with a fatal failure on the local console.
#pragma once

// The console's bell between second boundaries; lasts two to three seconds.
void error_beep();
