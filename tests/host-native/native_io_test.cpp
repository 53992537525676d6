// The preset file service with the dialog program: a stub zenity first on
// PATH and no session bus; the outcomes reach the editor state through the
// view's tick.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "editor/browser/browser.hpp"
#include "host-native/io_rig.hpp"
#include "host-native/window.hpp"
#include "presets/files.hpp"
#include "toolkit/list.hpp"

namespace {

using namespace dialog_test;

// Members are built in the order declared and destroyed in reverse, so the rig, with the service
// it holds, goes before the stub and the folder they work in. Adding a member above them changes
// that order.
class NativeIo : public ::testing::Test {
protected:
    NativeIo() { without_bus(dir.path); }

    test_support::TempDir dir{"native-io"};
    StubZenity stub{dir.path};
    IoRig rig;
};

TEST_F(NativeIo, ExportingThisPresetWritesTheChosenFileAndFlashesItsName) {
    const fs::path out = dir.path / "out.preset";
    stub.answer(out.string());
    // The browser's export menu, its first row picked with Enter.
    const std::string text = rig.with_state([](loomwright_editor::EditorState& s) {
        // The whole pick runs inside one state call, and the preset's text is read in that same
        // call, so it can be compared with the file written later.
        auto browser = loomwright_editor::preset_ui::browser_for(s);
        std::unique_ptr<loomwright::List> menu = browser->export_menu();
        EXPECT_EQ(menu->rows.at(0), "This preset\u2026");
        // The row is selected directly, so Enter acts on it whatever row the menu starts with.
        menu->select(0);
        menu->input({loomwright_core::RawKind::Key{
                        loomwright_core::Key::named(loomwright_core::Key::Kind::Enter), {}, true}},
                    s);
        return s.current_preset_text().second;
    });
    // The request returns with the dialog still open; the file and the flash are there only after
    // settling.
    EXPECT_TRUE(rig.io->dialog_open());
    ASSERT_TRUE(rig.settle());

    EXPECT_TRUE(slurp(out).starts_with("# loomwright preset\n"));
    EXPECT_EQ(slurp(out), text);
    EXPECT_EQ(rig.flash(), "Exported \u201cout.preset\u201d");
    EXPECT_TRUE(stub.has_arg("--file-selection"));
    EXPECT_TRUE(stub.has_arg("--title=Export Preset"));
    EXPECT_TRUE(stub.has_arg("--file-filter=Preset | *.preset"));
    EXPECT_TRUE(stub.has_arg("--save"));
    // The suggested name comes from the current preset, Init, while the file and the flash follow
    // the name the user chose, out.preset.
    EXPECT_TRUE(stub.has_arg("--filename=Init.preset"));
    EXPECT_TRUE(stub.has_arg("--attach=" + std::to_string(WINDOW)));
}

TEST_F(NativeIo, ImportAsksForAPresetOrALibrary) {
    rig.io->import_file();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(stub.has_arg("--title=Import Presets"));
    EXPECT_TRUE(stub.has_arg("--file-filter=Preset or library | *.preset *.presetbank"));
    // The save flag is what tells an export's dialog from an import's, so its absence matters as
    // much as the title.
    EXPECT_FALSE(stub.has_arg("--save"));
}

TEST_F(NativeIo, ACancelledDialogGivesNoEventAndNoFlash) {
    stub.answer("cancel");
    for (const bool exporting : {false, true}) {
        SCOPED_TRACE(exporting ? "export" : "import");
        if (exporting) {
            rig.io->export_file("Init.preset", "text");
        } else {
            rig.io->import_file();
        }
        ASSERT_TRUE(rig.settle());
        // An outcome could show in two places, still queued in the service or already passed on to
        // the editor as a flash, so both are checked.
        EXPECT_FALSE(rig.io->take_event());
        EXPECT_FALSE(rig.flash());
    }
    // Two starts prove that both passes really ran the program; without this, a dialog that never
    // opened would look like a cancelled one.
    EXPECT_EQ(stub.runs(), 2);
}

TEST_F(NativeIo, ARequestWhileADialogIsOpenStartsNothing) {
    int opened = 0;
    // This opener counts and then forwards to the real one, so a request that is turned away shows
    // as a count that does not move.
    rig.install(std::make_shared<hn::NativePresetIo>(rig.context, [&](const hn::DialogRequest& request) {
        ++opened;
        return hn::open_dialog(request);
    }));
    stub.answer("hold");
    rig.io->import_file();
    // The program must be running before the next requests are made, and its process id is needed
    // further down to end it.
    ASSERT_TRUE(wait_until([&] { return stub.runs() == 1; }));
    rig.io->import_file();
    rig.io->export_file("Init.preset", "text");
    EXPECT_FALSE(rig.io->take_event());
    // Both later requests, one of each kind, were dropped before reaching the opener, and the
    // check above shows that they queued no event either.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(rig.io->dialog_open());

    // The program ends without a choice; the next request opens a dialog again.
    ::kill(stub.pids().at(0), SIGTERM);
    ASSERT_TRUE(rig.settle());
    // A program ended by a signal counts as a dialog without a choice, not as a failure to report.
    EXPECT_FALSE(rig.flash());
    stub.answer("cancel");
    rig.io->import_file();
    // The count is read before settling, so the opener has to be called within the request itself.
    EXPECT_EQ(opened, 2);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(stub.runs(), 2);
}

TEST_F(NativeIo, ImportedFilesGoToTheSessionAndFailuresAreFlashed) {
    struct Case {
        const char* what;
        std::string content;  // empty: no file at all
        std::string flash;    // {} stands for the file's name in quotes
    };
    // A marker, not file content: the loop compares against it and makes an oversized file
    // instead.
    const std::string big = "big";
    // The order matters. The second case is the last one that loads, so the name checked after the
    // loop stays Bright only if the three failures below it change nothing.
    const Case cases[] = {
        {"a library of two presets", rig.library_text(), "Imported 2 presets"},
        {"one preset", rig.with_state([](loomwright_editor::EditorState& s) {
             return s.capture_preset("Bright").to_text(s.params());
         }),
         "Imported \u201cBright\u201d"},
        {"a file that is not UTF-8", "# loomwright preset\nname = \xff\xfe\n",
         "Couldn't import: {}: the file is not UTF-8 text"},
        {"a file above 64 MiB", big, "Couldn't import: {}: the file is larger than 64 MiB"},
        {"a missing file", "", "Couldn't import: {}: No such file or directory (os error 2)"},
    };
    // Each case gets its own file name, import-0 to import-4, so the missing file of the last case
    // cannot be one left by an earlier case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path / ("import-" + std::to_string(n++) + ".preset");
        if (c.content == big) {
            put(file, "");
            // 64 << 20 is 67108864 bytes, so the file is 67108865 bytes long, a single byte over
            // the limit.
            fs::resize_file(file, (std::uintmax_t{64} << 20) + 1);  // sparse: nothing is written
        } else if (!c.content.empty()) {
            put(file, c.content);
        }
        stub.answer(file.string());
        // Without this, a case that flashed nothing could be judged by the message of the case
        // before it.
        rig.forget_flash();
        rig.io->import_file();
        ASSERT_TRUE(rig.settle());
        std::string expected = c.flash;
        // For the third case the text becomes: Couldn't import: “import-2.preset”: the file is not
        // UTF-8 text. Texts without braces, such as the two successes, stay as they are.
        if (const auto at = expected.find("{}"); at != std::string::npos)
            expected.replace(at, 2, "\u201C" + file.filename().string() + "\u201D");
        EXPECT_EQ(rig.flash(), expected);
    }
    // The failures after it loaded nothing.
    EXPECT_EQ(rig.with_state([](loomwright_editor::EditorState& s) { return s.preset_state.name; }),
              "Bright");
}

TEST_F(NativeIo, AnExportThatCannotBeWrittenIsFlashedAndTouchesNothing) {
    // A plain file standing where a folder is needed makes the write fail with ENOTDIR for every
    // user, root included, which a folder without write permission would not do.
    put(dir.path / "file", "a file, not a folder");
    stub.answer((dir.path / "file" / "out.preset").string());
    rig.io->export_file("Init.preset", "text");
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.flash());
    EXPECT_EQ(*rig.flash(),
              "Couldn't export: \u201Cout.preset\u201D: " + loomwright_presets::files::os_error(ENOTDIR));
    EXPECT_EQ(slurp(dir.path / "file"), "a file, not a folder");
}

TEST_F(NativeIo, ClosingWhileTheProgramIsOpenLeavesNoZombie) {
    // The dropped service comes second because that pass leaves the rig with no service to make
    // another request.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "the service dropped" : "the service closed");
        stub.answer("hold");
        // The stub's count goes on across passes: the first waits for 1, the second for 2.
        const int before = stub.runs();
        rig.io->import_file();
        ASSERT_TRUE(wait_until([&] { return stub.runs() == before + 1; }));
        const pid_t pid = stub.pids().back();
        // Signal 0 delivers nothing and only asks whether the process exists. Success here gives
        // the failure expected below its meaning.
        ASSERT_EQ(::kill(pid, 0), 0);
        if (destroyed) {
            rig.install(nullptr);
        } else {
            rig.io->close();
            EXPECT_FALSE(rig.io->dialog_open());
            rig.io->import_file();  // no window: nothing opens
            EXPECT_FALSE(rig.io->dialog_open());
            // A closed service opens nothing more, so the next pass needs a new one on the same
            // window context.
            rig.install(std::make_shared<hn::NativePresetIo>(rig.context));
        }
        // Killed and reaped: not even a zombie is left to signal.
        EXPECT_EQ(::kill(pid, 0), -1);
        // A zombie can still be signalled, so ESRCH means that the process was also waited for,
        // not just killed.
        EXPECT_EQ(errno, ESRCH);
    }
    // With a child still running waitpid would return 0, and with a zombie its id. ECHILD means
    // this process has no children left at all.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(NativeIo, ClosingTheEditorWindowClosesItsDialog) {
    // The window's view maker as the plug-in's: the service parented to the
    // window, installed in the state, closed with the view.
    fakes::FakeShell shell;
    // The test keeps its own reference, so it can still question the service after the window is
    // gone.
    std::shared_ptr<hn::NativePresetIo> installed;
    const hn::ViewMaker maker = [&](const std::shared_ptr<hn::WindowContext>& window)
        -> common::Result<std::unique_ptr<loomwright_core::WindowView>> {
        return rig.with_state([&](loomwright_editor::EditorState& s)
                                  -> common::Result<std::unique_ptr<loomwright_core::WindowView>> {
            installed = std::make_shared<hn::NativePresetIo>(window);
            s.set_preset_io(installed);
            auto view = loomwright_editor::EditorView::create(rig.cell, s, faceplate());
            if (!view) return common::pass_on(view);
            // The view is wrapped together with the service, which ties the dialog's end to the
            // view's end.
            return hn::with_file_service(std::move(*view), installed);
        });
    };
    auto opened = hn::open_embedded({hn::ParentHandle::Kind::Xlib, 0x400001},
                                    hn::WindowOptions{"Quorlander", {1120, 570}}, maker, shell);
    ASSERT_TRUE(opened) << opened.error();
    // Held in an optional so that the test can destroy the window at a chosen point, while the
    // stub's dialog is open.
    std::optional<hn::EmbeddedWindow> window(std::move(*opened));
    ASSERT_TRUE(installed);

    stub.answer("hold");
    installed->import_file();
    ASSERT_TRUE(wait_until([&] { return stub.runs() == 1; }));
    const pid_t pid = stub.pids().at(0);
    // The test and the editor state still own the service here, so its destructor does not run;
    // the program can only end because the view closes the service.
    window.reset();

    EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(installed->dialog_open());
    // The state keeps the closed service until the next window replaces it.
    EXPECT_EQ(rig.with_state([](loomwright_editor::EditorState& s) { return s.preset_state.io; }), installed);
    installed->import_file();
    EXPECT_FALSE(installed->dialog_open());
}

TEST_F(NativeIo, WithNeitherPortalNorProgramTheRequestFailsWithAMessage) {
    ::setenv("PATH", (dir.path / "nothing").c_str(), 1);
    rig.io->import_file();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.flash());
    // Only the start is compared, since what follows the program's name is the reason it could not
    // be started.
    EXPECT_TRUE(rig.flash()->starts_with("Couldn't import: no file dialog could be opened (zenity: "))
        << *rig.flash();
}

TEST(WriteExport, ReplacesAFileWholeAndKeepsItsPermissions) {
    test_support::TempDir dir("write-export");
    const fs::path target = dir.path / "Pad.preset";
    // The old text is longer so that writing over it in place without cutting it would leave a
    // tail behind the new one.
    put(target, "old text, longer than the new one");
    // Owner-only access differs from what a new file gets under a common umask, so a replacement
    // that did not copy the permissions would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(hn::write_export(target, "new"));
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()),
              1);  // no temporary left

    // A folder where the file should go: the old entry stays, no temporary is left.
    fs::create_directory(dir.path / "taken.preset");
    const auto failed = hn::write_export(dir.path / "taken.preset", "text");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "\u201Ctaken.preset\u201D: " + loomwright_presets::files::os_error(EISDIR));
    EXPECT_TRUE(fs::is_directory(dir.path / "taken.preset"));
    // Two entries: Pad.preset from the first half and the folder. A third would be a leftover
    // temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// Exporting onto a file that is a symbolic link (a preset kept in a synced
// folder and linked in): the link stays, the file it reaches gets the text
// and keeps its permissions, and its temporary file was beside that file.
TEST(WriteExport, OntoALinkWritesTheFileItReachesAndKeepsTheLink) {
    test_support::TempDir dir("write-export-link");
    fs::create_directories(dir.path / "synced");
    fs::create_directories(dir.path / "chosen");
    const fs::path kept = dir.path / "synced" / "Pad.preset";
    put(kept, "old");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir.path / "chosen" / "Pad.preset";
    // The link's target is relative to the folder holding the link, not to the working directory,
    // so the writer has to resolve it from there.
    fs::create_symlink("../synced/Pad.preset", link);
    ASSERT_TRUE(hn::write_export(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    // The stored path must stay as written, relative, and not be replaced by a resolved one.
    EXPECT_EQ(fs::read_symlink(link), "../synced/Pad.preset");
    EXPECT_EQ(slurp(kept), "new");
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Each folder should hold one entry, the file in synced and the link in chosen, so a temporary
    // left on either side makes the count 2.
    for (const char* folder : {"synced", "chosen"})
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / folder), fs::directory_iterator()), 1)
            << folder;

    // A link to a device is refused, the device left alone.
    fs::create_symlink("/dev/null", dir.path / "chosen" / "Null.preset");
    const auto failed = hn::write_export(dir.path / "chosen" / "Null.preset", "text");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "\u201CNull.preset\u201D: it is a link to something that is not a file");
    // Had the link been followed and its target replaced, this path would now be a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
