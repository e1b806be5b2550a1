// Command4 in the main window: the registry refusal, the question, and what an answer does to
// the file and to List2. The explanation's own rules are the engine's (explain_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/main_window_harness.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/shown_pointer.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

// Compared verbatim; as in every message text here, \r separates the box's lines.
constexpr const char* kRegistryRefusal =
    "This is a system registry file.  You can\rnot delete it from your system.";
// Follows the first line that names the program, or that says the program is unknown, in every
// question box.
constexpr const char* kQuestionTail =
    "\rIt is better to uninstall software properly,\rare you sure you want to erase this file?";

// Notes the main window's pointer whenever a file is opened for reading.
class PointerWatchingFileSystem : public FaultInjectingFileSystem {
  public:
    using FaultInjectingFileSystem::FaultInjectingFileSystem;
    // Notes the pointer before opening, so each entry is the pointer at the moment a read starts.
    // While `window` is null, nothing is noted.
    OpenResult openRead(std::string_view path) override {
        if (window) {
            pointersWhileReading.push_back(shownPointer(window));
        }
        return FaultInjectingFileSystem::openRead(path);
    }
    QWidget* window = nullptr;
    std::vector<int> pointersWhileReading;
};

class ExplainWindowTest : public ::testing::Test {
  protected:
    // `watched` wraps drive.fs() and the harness reads through it, so every read the window makes
    // passes through openRead. The declaration order drive, watched, h matches these dependencies.
    // `window` can only be set once `h` has built its window.
    ExplainWindowTest() : watched(drive.fs()), h(watched) {
        h.setSignatures({"SpyOne", "SpyTwo"});
        watched.window = &h.window;
    }

    // Lists `entries` in List2 as a search would and clicks entry `row`.
    void listAndSelect(std::initializer_list<std::string> entries, int row) {
        // The ASSERT below returns only from this helper; the calling test goes on after a
        // failure.
        h.setAssociatedFiles(entries);
        h.selectFile(row);
        ASSERT_TRUE(h.form.Command4->isEnabled());
    }
    bool exists(std::string_view relative) {
        // Asks the host file system at the path hostPath gives, so an erasure is seen on the real
        // file.
        return std::filesystem::exists(drive.hostPath(relative));
    }
    // Scans the harness's recorded file calls for any OpenRead; the tests use it to show that a
    // step read no file.
    bool readAnything() const {
        for (const FileCall& call : h.files.calls()) {
            if (call.operation == FileOperation::OpenRead) {
                return true;
            }
        }
        return false;
    }

    TempDrive drive;
    PointerWatchingFileSystem watched;
    MainWindowHarness h;
};

TEST_F(ExplainWindowTest, RegistryFilesAreRefusedBeforeAnythingIsRead) {
    // Upper case, an appended suffix, a folder whose name starts like a registry file, and another
    // drive are all refused the same way.
    const char* paths[] = {
        "c:\\windows\\user.dat",    "c:\\windows\\system.dat",   "C:\\WINDOWS\\USER.DAT",
        "c:\\backup\\User.Dat.old", "c:\\System.dat.d\\spy.exe", "d:\\users\\user.dat",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        // Starts each path with an empty message record, so shown() holds only this path's box.
        h.messages = {};
        listAndSelect({path}, 0);
        h.form.Command4->click();
        ASSERT_EQ(h.messages.shown().size(), 1u);
        const ShownMessage& box = h.messages.shown()[0];
        EXPECT_EQ(box.text, kRegistryRefusal);
        EXPECT_EQ(box.icon, MessageIcon::None);
        EXPECT_EQ(box.title, "vorlin");
        // The pointer, as shownPointer reports it, must be 0 while the refusal is up, and the file
        // must still be listed.
        EXPECT_EQ(shownPointer(&h.window), 0);
        EXPECT_FALSE(readAnything());
        EXPECT_EQ(h.associatedFiles(), std::vector<std::string>{path});
        EXPECT_TRUE(h.form.Command4->isEnabled());
    }
}

TEST_F(ExplainWindowTest, QuestionNamesTheProgramWithTheDefaultPointer) {
    // The length 12 is given explicitly because the bytes hold zero bytes, and a C string would
    // end at the first one.
    drive.writeFile("spy.exe", std::string("S\0p\0y\0T\0w\0o\0", 12) + " SpyOne");
    listAndSelect({"c:\\spy.exe"}, 0);
    int pointerWhileAsking = -1;
    h.messages.setOnShow(
        [&](const ShownMessage&) { pointerWhileAsking = shownPointer(&h.window); });
    // No is queued so that the file stays and only the question is checked.
    h.messages.queueAnswer(MessageAnswer::No);
    h.form.Command4->click();

    ASSERT_EQ(h.messages.shown().size(), 1u);
    const ShownMessage& question = h.messages.shown()[0];
    // The wide form is looked for even with Super-Detective off; the later signature wins.
    EXPECT_EQ(question.text, std::string("File determined to be part of SpyTwo.") + kQuestionTail);
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.icon, MessageIcon::Critical);
    EXPECT_EQ(question.title, "Confirm");
    // Exactly one read was opened, with the pointer reported as 11, while the question box saw 0.
    EXPECT_EQ(watched.pointersWhileReading, std::vector<int>{11});
    EXPECT_EQ(pointerWhileAsking, 0);
}

TEST_F(ExplainWindowTest, NoKeepsFileAndSelection) {
    drive.writeFile("spy.exe", "SpyOne");
    listAndSelect({"c:\\spy.exe"}, 0);
    h.messages.queueAnswer(MessageAnswer::No);
    h.form.Command4->click();
    EXPECT_TRUE(exists("spy.exe"));
    EXPECT_EQ(h.associatedFiles(), std::vector<std::string>{"c:\\spy.exe"});
    // No leaves the selection in place, so Command4 stays usable on the same row.
    EXPECT_TRUE(h.form.List2->item(0)->isSelected());
    EXPECT_TRUE(h.form.Command4->isEnabled());
}

TEST_F(ExplainWindowTest, ErasingTheOnlyEntryEmptiesTheListAndSwitchesExplainOff) {
    drive.writeFile("spy.exe", "SpyOne");
    listAndSelect({"c:\\spy.exe"}, 0);
    // No answer is queued here, and the file is erased, so the unqueued answer lets the erasure go
    // ahead.
    h.form.Command4->click();
    EXPECT_FALSE(exists("spy.exe"));
    EXPECT_EQ(h.form.List2->count(), 0);
    EXPECT_FALSE(h.form.Command4->isEnabled());
    EXPECT_EQ(h.messages.shown().size(), 1u) << "only the question";
}

TEST_F(ExplainWindowTest, ErasingRemovesOnlyTheSelectedEntryOfTheSamePath) {
    drive.writeFile("spy.exe", "SpyOne SpyTwo");
    // The path is listed twice and the second row is selected. Afterwards one copy of the path and
    // other.exe remain, so the entry is removed by row, not by path.
    listAndSelect({"c:\\spy.exe", "c:\\spy.exe", "c:\\other.exe"}, 1);
    h.form.Command4->click();
    EXPECT_FALSE(exists("spy.exe"));
    EXPECT_EQ(h.associatedFiles(), (std::vector<std::string>{"c:\\spy.exe", "c:\\other.exe"}));
    // After an erasure nothing is selected, yet Command4 stays enabled while entries remain.
    EXPECT_TRUE(h.form.List2->selectedItems().isEmpty());
    EXPECT_TRUE(h.form.Command4->isEnabled());
}

TEST_F(ExplainWindowTest, FileThatCannotBeErasedKeepsItsEntryAndSaysWhy) {
    drive.writeFile("spy.exe", "SpyOne");
    // The erasure fails with permission_denied. The second box shows that error's message followed
    // by a full stop, after the path.
    h.files.failRemove("c:\\spy.exe", std::make_error_code(std::errc::permission_denied));
    listAndSelect({"c:\\spy.exe", "c:\\other.exe"}, 0);
    h.form.Command4->click();

    ASSERT_EQ(h.messages.shown().size(), 2u);
    const ShownMessage& failure = h.messages.shown()[1];
    // The failure box is the second message, after the question, and uses an OK button.
    EXPECT_EQ(failure.text, "The file could not be erased:\rc:\\spy.exe\rPermission denied.");
    EXPECT_EQ(failure.buttons, MessageButtons::Ok);
    EXPECT_EQ(failure.title, "vorlin");
    EXPECT_TRUE(exists("spy.exe"));
    EXPECT_EQ(h.associatedFiles(), (std::vector<std::string>{"c:\\spy.exe", "c:\\other.exe"}));
    EXPECT_TRUE(h.form.Command4->isEnabled());
}

TEST_F(ExplainWindowTest, FileAlreadyGoneLosesItsEntryWithoutAMessage) {
    // The same path listed twice: the first Yes erased the file, the second finds it gone.
    drive.writeFile("spy.exe", "SpyOne");
    listAndSelect({"c:\\spy.exe", "c:\\spy.exe"}, 0);
    h.form.Command4->click();
    // The first click removed row 0, so row 0 is now the remaining copy of the same path.
    h.selectFile(0);
    h.form.Command4->click();
    ASSERT_EQ(h.messages.shown().size(), 2u) << "two questions, no failure message";
    // The file is gone and cannot be read, so the second question falls back to the
    // unknown-program line.
    EXPECT_EQ(h.messages.shown()[1].text,
              std::string("This file is possibly part of an unknown program.") + kQuestionTail);
    EXPECT_EQ(h.form.List2->count(), 0);
    EXPECT_FALSE(h.form.Command4->isEnabled());
}

TEST_F(ExplainWindowTest, NothingSelectedAsksAboutNoFileAndErasesNothing) {
    drive.writeFile("spy.exe", "SpyOne");
    listAndSelect({"c:\\spy.exe"}, 0);
    // With no row selected, Command4 still asks, but it reads and erases nothing, whatever the
    // answer.
    h.form.List2->clearSelection();
    for (const MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        // Each answer starts from an empty message record and a queue holding only that answer.
        h.messages = {};
        h.messages.queueAnswer(answer);
        h.form.Command4->click();
        ASSERT_EQ(h.messages.shown().size(), 1u);
        EXPECT_EQ(h.messages.shown()[0].text,
                  std::string("This file is possibly part of an unknown program.") + kQuestionTail);
        EXPECT_EQ(h.messages.shown()[0].buttons, MessageButtons::YesNo);
        EXPECT_FALSE(readAnything());
        EXPECT_TRUE(exists("spy.exe"));
        EXPECT_EQ(h.form.List2->count(), 1);
        EXPECT_TRUE(h.form.Command4->isEnabled());
        EXPECT_EQ(shownPointer(&h.window), 0);
    }
}

// A file on a drive that is a disk image: no question, since it cannot be erased; one OK box with
// the question's title and icon says what the file is and why it stays.
TEST(ExplainOnDiskImageTest, OneBoxInsteadOfTheQuestionAndTheEntryStays) {
    struct Case {
        const char* bytes;
        const char* firstLine;
    };
    // The first case's bytes contain the signature SpyOne, so the box names it; the second case's
    // bytes match nothing.
    const Case cases[] = {
        {"MZ..SpyOne..", "File determined to be part of SpyOne."},
        {"MZ..nothing..", "This file is possibly part of an unknown program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        // Each case gets its own drive and harness, so no file or message carries over from the
        // other case.
        MemoryFileSystem drive;
        // Marks drive E as a disk image; the file on it must survive a click on Command4.
        drive.imageDrives = "e";
        drive.addFile("E:\\WINDOWS\\KEYSPY.DLL", c.bytes);
        MainWindowHarness h(drive);
        h.setSignatures({"SpyOne"});
        h.setAssociatedFiles({"E:\\WINDOWS\\KEYSPY.DLL"});
        h.selectFile(0);
        h.form.Command4->click();

        ASSERT_EQ(h.messages.shown().size(), 1u);
        const ShownMessage& box = h.messages.shown()[0];
        EXPECT_EQ(box.text, std::string(c.firstLine) +
                                "\rThe drive is a disk image, which Vorlin only reads.");
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_EQ(box.icon, MessageIcon::Critical);
        EXPECT_EQ(box.title, "Confirm");
        EXPECT_TRUE(drive.exists("E:\\WINDOWS\\KEYSPY.DLL"));
        EXPECT_EQ(h.associatedFiles(), std::vector<std::string>{"E:\\WINDOWS\\KEYSPY.DLL"});
        EXPECT_TRUE(h.form.Command4->isEnabled());
        EXPECT_EQ(shownPointer(&h.window), 0);
    }
}

}  // namespace
}  // namespace vorlin::testing
