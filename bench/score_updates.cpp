// Score updates from several nodes at once: forks the nodes, each settles the
// same number of games with record_points in one shared temporary game
// directory, and prints the updates per second over all of them. Prints a
// figure; passes or fails nothing.
//
// Usage: score_updates [nodes] [updates per node]   (default 8 and 200)

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/call.h"
#include "door/session.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/scores.h"
#include "platform/console.h"

namespace {

void run_node(int node, int updates, int start_fd) {
    console_init();
    Call call;  // the node's own
    door_init(call);
    call.session.local_mode = true;
    const GameConfig config = read_config(call);
    char go = 0;
    if (read(start_fd, &go, 1) != 0) _exit(2);  // waits for the parent to close the pipe
    const std::string players[] = {"Node " + std::to_string(node), "Guest " + std::to_string(node)};
    for (int i = 0; i < updates; ++i) record_points(call, config, players[i % 2], 1);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const int nodes = argc > 1 ? std::atoi(argv[1]) : 8;
    const int updates = argc > 2 ? std::atoi(argv[2]) : 200;
    if (nodes < 1 || updates < 1) {
        std::fprintf(stderr, "usage: score_updates [nodes] [updates per node]\n");
        return 2;
    }
    char pattern[] = "/tmp/qrvl-scores-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path directory = pattern;
    std::filesystem::current_path(directory);
    std::ofstream("QRVL.CFG", std::ios::binary) << "Benchmark BBS\r\nSysop\r\nTOPTEN.TXT\r\nTOPTEN.ANS\r\n60\r\n3\r\nN\r\n";

    int start[2];
    if (pipe(start) != 0) return 1;
    std::vector<pid_t> children;
    for (int n = 1; n <= nodes; ++n) {
        const pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            close(start[1]);
            run_node(n, updates, start[0]);
        }
        children.push_back(pid);
    }
    close(start[0]);
    usleep(200000);  // every node has read its configuration
    const auto began = std::chrono::steady_clock::now();
    close(start[1]);
    int failed = 0;
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const int total = nodes * updates;
    std::printf("score updates with %d nodes at once: %.0f a second (%d updates in %.3f s%s)\n", nodes,
                total / seconds, total, seconds, failed > 0 ? ", SOME NODES FAILED" : "");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(directory);
    return failed > 0 ? 1 : 0;
}
