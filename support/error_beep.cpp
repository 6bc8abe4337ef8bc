#include "support/error_beep.h"

#include "platform/console.h"
#include "support/text_helpers.h"

void error_beep() {
    wait_second_changes(1);  // the tone starts as the clock's second next turns
    console_bell();
    wait_second_changes(2);  // about a second of tone, then one of silence
}
