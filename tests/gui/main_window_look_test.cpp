// The main window in the program's classic look at 96 dpi: what must show whole does.
#include <gtest/gtest.h>

#include "tests/gui/classic_look_scope.h"
#include "tests/gui/main_window_harness.h"
#include "tests/gui/progress_label_fit.h"
#include "tests/support/memory_file_system.h"

namespace vorlin::testing {
namespace {

TEST(MainWindowLookTest, ProgressLabelShowsSixDigitCountsWhole) {
    const ClassicLookScope look;
    MemoryFileSystem drive;
    MainWindowHarness h(drive);
    h.window.show();
    expectWidestProgressFits(h.form);
}

}  // namespace
}  // namespace vorlin::testing
