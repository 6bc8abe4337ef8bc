/*
 * Builds and sends the ANSI cursor move.
 */
#include "game/cursor.h"

#include <string>

#include "door/output.h"

void cursor_to(int column, int row) {
    // ANSI puts the row first: column 5, row 2 sends ESC[2;5H.
    send_text("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}
