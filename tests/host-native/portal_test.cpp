// The desktop portal's file chooser: a fake portal on a session bus of the
// test's own (fake_portal.py under dbus-run-session) answers the calls, and
// records what they asked.
#include <gtest/gtest.h>

#include "host-native/dialog_backends.hpp"
#include "host-native/io_rig.hpp"

namespace {

using namespace dialog_test;

// A file URI of a path, with the blanks escaped.
std::string uri_of(const fs::path& file) {
    std::string uri = "file://";
    for (const char c : file.string()) uri += c == ' ' ? std::string("%20") : std::string(1, c);
    return uri;
}

class Portal : public ::testing::Test {
protected:
    // A bus with the fake answering `mode`, and the stub program (which a
    // working portal never runs) first on PATH.
    // False when there is no bus: the test is then skipped (the tools are
    // missing) or has failed.
    bool start(const std::string& mode) {
        ::unsetenv("XDG_RUNTIME_DIR");
        portal = std::make_unique<FakePortal>(dir.path, mode);
        if (portal->running()) return true;
        if (portal->why().ends_with("not installed")) {
            [&] { GTEST_SKIP() << portal->why(); }();
        } else {
            ADD_FAILURE() << portal->why();
        }
        return false;
    }
    void TearDown() override {
        rig.install(nullptr);  // the dialog's connection before the bus
        portal.reset();
    }

    test_support::TempDir dir{"portal"};
    StubZenity stub{dir.path};
    IoRig rig;
    std::unique_ptr<FakePortal> portal;
};

TEST_F(Portal, AnImportedLibraryGoesIntoTheUserStore) {
    const fs::path file = dir.path / "two presets.presetbank";
    put(file, rig.library_text());
    if (!start(uri_of(file))) return;
    rig.io->import_file();
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(rig.flash(), "Imported 2 presets");
    EXPECT_TRUE(portal->recorded("call OpenFile"));
    EXPECT_TRUE(portal->recorded("parent_window x11:2a0001f"));
    EXPECT_TRUE(portal->recorded("title Import Presets"));
    EXPECT_TRUE(portal->recorded("filter Preset or library|0:*.preset|0:*.presetbank"));
    EXPECT_EQ(stub.runs(), 0);
}

TEST_F(Portal, ExportingUserPresetsAsksWhereToSaveALibrary) {
    const fs::path file = dir.path / "Mine.presetbank";
    if (!start(uri_of(file))) return;
    rig.io->export_file("User presets.presetbank", "library text");
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(slurp(file), "library text");
    EXPECT_EQ(rig.flash(), "Exported \u201cMine.presetbank\u201d");
    EXPECT_TRUE(portal->recorded("call SaveFile"));
    EXPECT_TRUE(portal->recorded("title Export User Presets"));
    EXPECT_TRUE(portal->recorded("filter Preset library|0:*.presetbank"));
    EXPECT_TRUE(portal->recorded("current_name User presets.presetbank"));
}

TEST_F(Portal, ASuggestedNameThatIsNotUtf8GoesRepaired) {
    // libdbus would end the process on such a string.
    if (!start("cancel")) return;
    rig.io->export_file("Caf\xe9.preset", "text");
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(portal->recorded("current_name Caf\uFFFD.preset")) << portal->record();
}

TEST_F(Portal, ACancelledDialogGivesNothing) {
    if (!start("cancel")) return;
    rig.io->import_file();
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.flash());
    EXPECT_EQ(stub.runs(), 0);
}

TEST_F(Portal, DroppingAnOpenDialogClosesItsRequest) {
    if (!start("hold")) return;
    auto opened =
        hn::dialog::PortalDialog::start(hn::import_request(WINDOW), *hn::dialog::session_bus_address());
    ASSERT_TRUE(opened) << opened.error();
    std::unique_ptr<hn::dialog::PortalDialog> dialog = std::move(*opened);
    ASSERT_TRUE(wait_until([&] {
        EXPECT_FALSE(dialog->poll());
        return dialog->request_path().has_value();
    }));
    const std::string request = *dialog->request_path();
    EXPECT_TRUE(request.starts_with("/org/freedesktop/portal/desktop/request/"));
    dialog.reset();
    EXPECT_TRUE(wait_until([&] { return portal->recorded("Close " + request); })) << portal->record();
}

TEST_F(Portal, WithoutAPortalOnTheBusTheProgramAsks) {
    if (!start("absent")) return;
    const fs::path file = dir.path / "out.preset";
    stub.answer(file.string());
    rig.io->export_file("Init.preset", "preset text");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(stub.runs(), 1);
    EXPECT_EQ(slurp(file), "preset text");
    EXPECT_EQ(rig.flash(), "Exported \u201cout.preset\u201d");
}

}  // namespace
