// The play screen of one game: background, title, information panel, the
// status of each board and the pieces.
#pragma once

#include <string>

#include "game/game_file.h"

struct Call;

// Background, title line and panel of the game; the cursor rests at column
// 1, row 21.
void draw_play_screen(Call& call, const GameRecord& game);

// Writes a player's name (1 or 2) into the panel over whatever stood there
// (a joiner's name over "Waiting"): the field is blanked to its width first.
void draw_panel_name(Call& call, const GameRecord& game, int player);

// Rewrites the status text of a board (1..3).
void draw_board_status(Call& call, const GameRecord& game, int board);

// Writes a board's pieces: only rows that hold a piece, or all three rows when
// forced (which also blanks cells a shift has emptied).
void draw_board(Call& call, const GameRecord& game, int board, bool force);

// The whole screen: background, panel, the three statuses and boards.
void redraw_play_screen(Call& call, const GameRecord& game);

// The name of a shift style as the panel shows it.
const char* shift_style_name(int style);

// What was not saved, for the caller's line about it.
enum class SaveKind { turn, change };

// The caller's line for a save that did not go through.
const char* unsaved_text(SlotSave result, SaveKind kind);

inline constexpr const char* kScoreNotSaved = "Your score could not be saved.  Please tell the sysop.";

// A line for the caller on row 18, in red.
void show_line_on_play_screen(Call& call, const std::string& text);

// After a save that did not go through: the game as it now stands, the line
// that says so, and a key.
void show_unsaved(Call& call, const GameRecord& game, const std::string& text);

// Blanks rows 20 to 22, where the message box and the notices stand.
void blank_notice_rows(Call& call);

// The opponent's message in the box on rows 20 to 22 ("Message From Your
// Opponet"), then a key; the rows are blanked again.
void show_message_box(Call& call, const std::string& message);

// Saves the game in hand (as a game that has just ended when `ended`). When
// a message the opponent left meanwhile stops the save (a save that passes the
// turn), the player reads it in the message box and the save is made again, so
// that the slot keeps the mover's message and the opponent's is read, not lost.
SlotSave save_showing_arrivals(Call& call, const League& league, GameInHand& game, GameStore store, bool ended);
