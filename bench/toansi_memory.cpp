// The sysop's /TOANSI on shown files made of page breaks: lines that hold
// nothing but the door's page-break code (byte 251), each line a page of its
// own. For 64 KiB, 1 MiB and 4 MiB (the most the door reads of a file) runs
// the built qrvl on the file, its standard output thrown away, and prints the
// peak memory of that process (ru_maxrss from wait4) and the time it took,
// medians of the runs; an empty file gives the program's own memory. With
// "text" every page also shows a word, so that the art has a row for each
// page. Prints figures; passes or fails nothing.
//
// This program stays small while it forks, as a child's ru_maxrss starts
// from its parent's memory at the fork.
//
// Usage: toansi_memory QRVL [runs] [text]   (default 3 runs, page breaks alone)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Run {
    double megabytes = 0;  // 10^6 bytes
    double seconds = 0;
};

// Lines of a page break, a word before each with text, size bytes in all.
void write_pages(const std::string& name, std::size_t size, bool text) {
    const std::string line = std::string(text ? "page" : "") + "\xfb\r\n";
    std::string block;
    while (block.size() < (std::size_t{1} << 16)) block += line;
    std::ofstream out(name, std::ios::binary);
    for (std::size_t left = size; left > 0;) {
        const std::size_t piece = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(piece));
        left -= piece;
    }
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
    }
}

// One conversion; exits when qrvl cannot be run or fails.
Run convert(const std::string& qrvl, const std::string& name) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
        const std::string command = "/TOANSI:" + name;
        execl(qrvl.c_str(), qrvl.c_str(), command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        std::exit(1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "qrvl %s did not end with 0 (status %d)\n", name.c_str(), status);
        std::exit(1);
    }
    return Run{static_cast<double>(usage.ru_maxrss) * 1024 / 1e6, took.count()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void measure(const std::string& qrvl, const std::string& label, const std::string& name, int runs) {
    std::vector<double> megabytes;
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const Run run = convert(qrvl, name);
        megabytes.push_back(run.megabytes);
        seconds.push_back(run.seconds);
    }
    std::printf("/TOANSI of %s: peak %.1f MB, %.2f s (median of %d)\n", label.c_str(), median(megabytes),
                median(seconds), runs);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: toansi_memory QRVL [runs] [text]\n");
        return 2;
    }
    const std::string qrvl = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool text = argc > 3 && std::string(argv[3]) == "text";
    char pattern[] = "/tmp/qrvl-toansi-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path directory = pattern;
    std::filesystem::current_path(directory);

    write_pages("empty.qrv", 0, false);
    measure(qrvl, "an empty file", "empty.qrv", runs);
    const std::size_t line = text ? 7 : 3;
    for (const std::size_t kib : {64, 1024, 4096}) {
        const std::size_t size = kib * 1024;
        write_pages("pages.qrv", size, text);
        const std::string amount = kib < 1024 ? std::to_string(kib) + " KiB" : std::to_string(kib / 1024) + " MiB";
        measure(qrvl,
                amount + (text ? " of pages with a word (" : " of page breaks (") + std::to_string(size / line) +
                    " pages)",
                "pages.qrv", runs);
    }
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(directory, ignored);
    return 0;
}
