// Two editors (two tracks, two hosts) saving the same preset at the same
// moment. Each save writes a temporary file of its own, so neither can
// remove, replace or rename the other's: neither fails for the other's
// sake, and a save told done put its own text in place.
//
// This binary's rename can run a step of the test just before the store's
// rename, to order two saves' steps exactly; the other case runs two and
// three processes saving one name as fast as they can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "presets/dir_store.hpp"
#include "presets/files.hpp"
#include "presets/store_helpers.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace ps = loomwright_presets;
using store_helpers::error_of;
using store_helpers::top;

namespace {

// Runs once before the next rename, with its paths; answers the rename's
// result itself when it did the rename (else the rename is made as asked).
std::function<std::optional<int>(const char* from, const char* to)> before_rename;

int real_rename(const char* from, const char* to) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    if (before_rename) {
        const auto step = std::exchange(before_rename, nullptr);
        if (const std::optional<int> done = step(from, to)) return *done;
    }
    return real_rename(from, to);
}

namespace {

std::string slurp(const fs::path& p) {
    return ps::files::read_at_most(p, ps::DirStore::READ_LIMIT).value_or("(none)");
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Editor A's save of "Same" meets editor B's, in the orders two saves'
// steps can take: each is told done, the file holds the text of the rename
// that came last, and right after A's rename it holds A's text.
TEST(TwoEditors, SavesOfOnePresetAtOnceNeverMeetInOneTemporaryFile) {
    const std::string a_text = "# A's sound\n", b_text = "# B's sound\n";
    const struct {
        const char* order;
        bool b_renames_first;  // else A's rename comes between B's writing and B's rename
        std::string last;
    } cases[] = {
        {"B saves whole between A's writing and A's rename", true, a_text},
        {"A renames between B's writing and B's rename", false, b_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        test_support::TempDir dir("ql-two-editors");
        const fs::path root = dir.path / "presets";
        ps::DirStore a(root), b(root);
        ASSERT_TRUE(a.write(top("Same"), "# before\n"));
        std::string b_said, right_after_a = "(not seen)";
        before_rename = [&](const char* a_from, const char* a_to) -> std::optional<int> {
            if (c.b_renames_first) {
                b_said = error_of(b.write(top("Same"), b_text));
                return std::nullopt;
            }
            // B writes its file; just before B's rename, A's rename is made.
            int a_result = -1;
            before_rename = [&, from = std::string(a_from), to = std::string(a_to)](const char*,
                                                                                    const char*) {
                a_result = real_rename(from.c_str(), to.c_str());
                right_after_a = slurp(to);
                return std::optional<int>();
            };
            b_said = error_of(b.write(top("Same"), b_text));
            return a_result;
        };
        const std::string a_said = error_of(a.write(top("Same"), a_text));
        before_rename = nullptr;
        EXPECT_EQ(a_said, "(ok)");
        EXPECT_EQ(b_said, "(ok)");
        if (!c.b_renames_first) {
            EXPECT_EQ(right_after_a, a_text) << "A's rename put A's text in place";
        }
        EXPECT_EQ(a.read(top("Same")), c.last);
        EXPECT_EQ(entries(root), std::vector<std::string>{"Same.preset"});
    }
}

// A preset text of about 6 kB from writer `w`'s save `i`, whole only when
// its last line is there.
std::string sound(int w, int i) {
    std::string text = "# loomwright preset\nname = Same\ncomment = writer " + std::to_string(w) + " save " +
                       std::to_string(i) + "\n";
    text += "comment = " + std::string(6000, static_cast<char>('a' + w)) + "\n";
    return text + "end = " + std::to_string(w) + " " + std::to_string(i) + "\n";
}

bool whole(const std::string& text) {
    int w = 0, i = 0;
    const std::size_t end = text.rfind("end = ");
    return end != std::string::npos && std::sscanf(text.c_str() + end, "end = %d %d", &w, &i) == 2 &&
           text == sound(w, i);
}

// What one writer process found.
struct Tally {
    int failed = 0;     // saves told not done
    int not_whole = 0;  // reads of the preset that gave no whole text
    char first[200] = {};
};

// `writers` processes save "Same" `saves` times each, all at once, each
// reading the file after every save.
std::vector<Tally> race(const fs::path& root, int writers, int saves) {
    int go[2], back[2];
    if (::pipe(go) != 0 || ::pipe(back) != 0) return {};
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char start = 0;
            (void)!::read(go[0], &start, 1);  // all begin together
            ps::DirStore store(root);
            Tally tally;
            for (int i = 0; i < saves; ++i) {
                if (auto saved = store.write(top("Same"), sound(w, i)); !saved) {
                    if (tally.failed++ == 0)
                        std::snprintf(tally.first, sizeof tally.first, "%s", saved.error().c_str());
                }
                const auto text = ps::files::read_at_most(root / "Same.preset", ps::DirStore::READ_LIMIT);
                if (!text || !whole(*text)) ++tally.not_whole;
            }
            (void)!::write(back[1], &tally, sizeof tally);
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    ::close(go[0]);
    ::close(back[1]);
    ::close(go[1]);  // the start
    std::vector<Tally> out;
    for (Tally t; ::read(back[0], &t, sizeof t) == static_cast<ssize_t>(sizeof t);) out.push_back(t);
    ::close(back[0]);
    for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    return out;
}

// Editors in processes of their own saving one preset as fast as they can:
// no save fails, every read finds a whole preset, nothing is left beside it.
TEST(TwoEditors, ProcessesSavingOnePresetAtOnceNeverFailNorLeaveAnything) {
    for (const int writers : {2, 3}) {
        SCOPED_TRACE(std::to_string(writers) + " writers");
        test_support::TempDir dir("ql-two-editors");
        const fs::path root = dir.path / "presets";
        ASSERT_TRUE(ps::DirStore(root).write(top("Same"), sound(0, -1)));
        const std::vector<Tally> tallies = race(root, writers, 200);
        ASSERT_EQ(tallies.size(), static_cast<std::size_t>(writers));
        int failed = 0, not_whole = 0;
        for (const Tally& t : tallies) {
            failed += t.failed;
            not_whole += t.not_whole;
            EXPECT_EQ(t.failed, 0) << t.first;
        }
        std::printf("%d writers x 200 saves: %d failed, %d reads not whole, %zu entries left\n", writers,
                    failed, not_whole, entries(root).size());
        EXPECT_EQ(not_whole, 0);
        EXPECT_EQ(entries(root), std::vector<std::string>{"Same.preset"});
        EXPECT_TRUE(whole(slurp(root / "Same.preset")));
    }
}

}  // namespace
