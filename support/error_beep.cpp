#include "support/error_beep.h"

#include "platform/console.h"
#include "support/text_helpers.h"

void error_beep() {
    SecondWatch watch;
    wait_new_second(watch);
    console_bell();
    wait_new_second(watch);
    wait_new_second(watch);
}
