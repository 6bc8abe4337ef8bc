// The registry of callers in the door: entries kept by kernel locks, seen by
// the other nodes while their node lives, stale once it is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "door/node_registry.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/registry_file.h"
#include "tests/scenario.h"

namespace {

constexpr const char* kRegistry = "NODES.QRV";

class NodeRegistry : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        console_init();
    }
    void TearDown() override {
        leave_node_registry(call);
        GameDirectory::TearDown();
    }
};

using Names = std::vector<std::string>;

// The bytes of a record that holds the name, written by the process ("" and
// no process: a blank record).
std::string record_bytes(const std::string& name, pid_t pid = getpid()) {
    std::string bytes(kRegistryRecordSize, '\0');
    if (name.empty()) return bytes;
    bytes[0] = static_cast<char>(name.size());
    bytes.replace(1, name.size(), name);
    const std::string holder = this_host_name() + " " + std::to_string(pid);
    bytes[kRegistryHolderAt] = static_cast<char>(holder.size());
    bytes.replace(kRegistryHolderAt + 1, holder.size(), holder);
    return bytes;
}

// Who is in the door, as a node that is in none sees them.
Names names_seen_from_outside() {
    Names names;
    int error_code = 0;
    EXPECT_EQ(registry_names(kRegistry, RegistryEntry{}, names, error_code), RegistryStatus::ok) << error_code;
    return names;
}

Names callers_elsewhere(const Call& call) {
    Names names;
    EXPECT_TRUE(callers_on_other_nodes(call, kRegistry, names));
    return names;
}

// Another node in this process: a second opening of the file is another holder.
RegistryEntry other_node(const std::string& name) {
    RegistryEntry entry;
    int error_code = 0;
    EXPECT_EQ(registry_join(kRegistry, name, entry, error_code), RegistryStatus::ok) << error_code;
    return entry;
}

TEST_F(NodeRegistry, NodesSeeEachOtherWhileTheyAreIn) {
    ASSERT_TRUE(join_node_registry(call, kRegistry, "Ann Lee"));
    EXPECT_EQ(callers_elsewhere(call), Names{}) << "our own entry is left out";
    EXPECT_EQ(read_back(kRegistry), record_bytes("Ann Lee"));

    RegistryEntry bob = other_node("Bob Smith");
    RegistryEntry cy = other_node("Cy Young");
    EXPECT_EQ(callers_elsewhere(call), (Names{"Bob Smith", "Cy Young"}));
    EXPECT_EQ(read_back(kRegistry), record_bytes("Ann Lee") + record_bytes("Bob Smith") + record_bytes("Cy Young"));

    registry_leave(bob);
    EXPECT_EQ(callers_elsewhere(call), Names{"Cy Young"});
    EXPECT_EQ(read_back(kRegistry).substr(kRegistryRecordSize, kRegistryRecordSize), record_bytes(""))
        << "a node that leaves blanks its record";

    // Joining again moves this node's entry; what Cy sees follows it.
    ASSERT_TRUE(join_node_registry(call, kRegistry, "Ann Lee-Smith"));
    Names seen;
    int error_code = 0;
    ASSERT_EQ(registry_names(kRegistry, cy, seen, error_code), RegistryStatus::ok);
    EXPECT_EQ(seen, Names{"Ann Lee-Smith"});

    leave_node_registry(call);
    ASSERT_EQ(registry_names(kRegistry, cy, seen, error_code), RegistryStatus::ok);
    EXPECT_EQ(seen, Names{});
    registry_leave(cy);
}

TEST_F(NodeRegistry, NoFileYetMeansNoOneAndNoWord) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(names_seen_from_outside(), Names{});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(file_present(kRegistry));
}

TEST_F(NodeRegistry, LongNameIsCutTo127Characters) {
    const std::string long_name(300, 'x');
    RegistryEntry other = other_node(long_name);
    EXPECT_EQ(names_seen_from_outside(), Names{std::string(127, 'x')});
    EXPECT_EQ(read_back(kRegistry), record_bytes(std::string(127, 'x')));
    registry_leave(other);
}

// A node killed in the door: its entry goes with it (no leave), and its
// stale record is the next joiner's.
TEST_F(NodeRegistry, EntryOfANodeThatDiedIsGoneAndItsRecordReused) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t node = fork();
    ASSERT_GE(node, 0);
    if (node == 0) {
        const char joined = join_node_registry(call, kRegistry, "Dee Dee") ? 'y' : 'n';
        if (write(ready[1], &joined, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char joined = 0;
    ASSERT_EQ(read(ready[0], &joined, 1), 1);
    close(ready[0]);
    ASSERT_EQ(joined, 'y');
    EXPECT_EQ(names_seen_from_outside(), Names{"Dee Dee"});

    ASSERT_EQ(kill(node, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(node, &status, 0), node);
    EXPECT_EQ(names_seen_from_outside(), Names{});
    EXPECT_EQ(read_back(kRegistry), record_bytes("Dee Dee", node)) << "the dead node's record is stale, not blanked";

    RegistryEntry eve = other_node("Eve");
    EXPECT_EQ(eve.record, 0);
    EXPECT_EQ(read_back(kRegistry), record_bytes("Eve"));
    EXPECT_EQ(names_seen_from_outside(), Names{"Eve"});
    registry_leave(eve);
}

// Something that is no registry file stands in its place: one line on the
// console, no-one is reported, and that thing is left as it was.
TEST_F(NodeRegistry, WhatIsNoRegularFileIsRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"symbolic link to a file", [] { ASSERT_EQ(symlink("TARGET.TXT", kRegistry), 0); }},
        {"symbolic link to nothing", [] { ASSERT_EQ(symlink("NOWHERE.TXT", kRegistry), 0); }},
        {"named pipe", [] { ASSERT_EQ(mkfifo(kRegistry, 0644), 0); }},
        {"directory", [] { ASSERT_EQ(mkdir(kRegistry, 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("TARGET.TXT", "precious\r\n");
        c.make();
        for (const bool joining : {true, false}) {
            ::testing::internal::CaptureStderr();
            if (joining) {
                EXPECT_FALSE(join_node_registry(call, kRegistry, "Ann Lee"));
            } else {
                Names names{"left over"};
                EXPECT_FALSE(callers_on_other_nodes(call, kRegistry, names));
                EXPECT_EQ(names, Names{});
            }
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find("Node registry NODES.QRV is not a regular file."), std::string::npos) << said;
        }
        leave_node_registry(call);
        EXPECT_EQ(read_back("TARGET.TXT"), "precious\r\n");
        EXPECT_FALSE(file_present("NOWHERE.TXT"));
        std::filesystem::remove(kRegistry);
    }
}

}  // namespace
