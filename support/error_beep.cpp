#include "support/error_beep.h"

#include "platform/console.h"
#include "support/text_helpers.h"

void error_beep() {
    wait_new_second();
    console_bell();
    wait_new_second();
    wait_new_second();
}
