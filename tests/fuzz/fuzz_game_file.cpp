// GAMEINFO.QRV as another node, a crash or a sysop's editor may have left
// it: the records decoded on their own, then the file read, counted, listed
// and purged the way a call does.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/call.h"
#include "door/session.h"
#include "game/game_file.h"
#include "game/game_list.h"
#include "game/main_flow.h"
#include "game/game_record.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "support/text_helpers.h"

namespace {

std::string directory;
std::filesystem::path started_in;

void remove_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void check(bool holds) {
    if (!holds) std::abort();
}

void check_texts_fit(const GameRecord& record) {
    check(record.player1.size() <= kNameCapacity && record.player2.size() <= kNameCapacity &&
          record.last_played.size() <= kDateCapacity && record.message.size() <= kMessageCapacity);
}

// Every record the bytes hold, and a short last one padded with zeros:
// decoding never reads past a field, and what it gives survives a write.
void decode_each_record(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kRecordSize) {
        RecordBytes bytes{};
        for (std::size_t i = 0; i < kRecordSize && at + i < size; ++i) bytes[i] = data[at + i];
        const GameRecord record = decode_record(bytes);
        check_texts_fit(record);
        check(decode_record(encode_record(record)) == record);
        for (int board = 1; board <= kBoards; ++board) {
            for (int c = 1; c <= kCellsPerBoard; ++c) {
                check(cell(record, board, c) == bytes[75 + 9 * (board - 1) + (c - 1)]);
            }
        }
    }
}

void write_game_file(const std::uint8_t* data, std::size_t size) {
    std::ofstream out("GAMEINFO.QRV", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(out.good());
}

bool stale(const GameRecord& record) {
    return day_number(date_text()) - day_number(record.last_played) > 30;
}

// One call's reading of the file: slots, the caller's count, the menu pages
// and the purge at the end.
void read_as_a_call(std::size_t size) {
    Call call;
    door_init(call);
    link_use_memory(nullptr);
    call.session.local_mode = true;
    call.session.ansi = size % 2 == 0;

    const int slots = slot_count();
    check(slots == std::clamp(static_cast<int>(size / kRecordSize) - 1, 0, kMostSlots));
    // The caller is the one to move in slot 1, so the menu's stars and default show.
    GameRecord first;
    call.session.user_name = read_game(1, first) ? player_to_move(first) : "Sam Caller";

    GameRecord record;
    record.message = "untouched";
    const GameRecord untouched = record;
    check(!read_game(0, record) && !read_game(slots + 1, record) && record == untouched);
    for (int n = 1; n <= slots; ++n) {
        check(read_game(n, record));
        check_texts_fit(record);
        check(name_case(record.player1) == record.player1);
    }
    check(count_open_games(call.session.user_name) <= slots);

    MenuState menu;
    menu.player = player_at_keyboard(call, std::nullopt);
    show_menu_screen(call, menu);
    show_game_rows(call, menu);
    turn_page(call, menu, "N", 10, 22);
    show_game_rows(call, menu);
    turn_page(call, menu, "P", 10, 22);
    check(menu.page_start >= 1);
    check(on_screen(console_view().cursor));

    // After the purge no game in the file is stale any more.
    purge_inactive_games(call, std::nullopt);
    check(slot_count() == slots);
    for (int n = 1; n <= slots; ++n) {
        check(read_game(n, record));
        check(record.player1 == kWaiting || !stale(record));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qrvl-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
    started_in = std::filesystem::current_path();
    std::atexit(remove_directory);
    // Waits (the error beep, a held lock) pass on the test clock at once.
    clock_use_test(ClockReading{1994, 3, 7, 14, 20, 30});
    console_init();
    console_use_test_keyboard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode_each_record(data, size);
    // The game file is opened by bare name, so the call works in the
    // temporary directory; the fuzzer's own relative paths (corpus,
    // artifacts) keep their meaning between runs.
    std::filesystem::current_path(directory);
    write_game_file(data, size);
    read_as_a_call(size);
    std::filesystem::current_path(started_in);
    return 0;
}
