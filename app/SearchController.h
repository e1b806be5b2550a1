#pragma once
// The search in the main window: RunSearch and the Stop button. The engine's SearchRun reads the
// files; this controller turns what it reports into the results lists, the progress display, the
// enabled states and the verdict.
#include <QObject>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/UnsearchedNote.h"
#include "engine/search_run.h"

namespace vorlin {

class MainWindow;
struct BusyFrame;
struct Platform;
struct UnlistedFolders;

class SearchController : public QObject, private SearchObserver {
    Q_OBJECT
  public:
    // `unlistedFolders` are those of the last scan-list build, read when a search ends.
    SearchController(Platform& platform, BusyFrame& frame, MainWindow& window,
                     const UnlistedFolders& unlistedFolders, QObject* parent = nullptr);

    // Searches every file of the scan list; ends with the verdict, or silently when stopped.
    void RunSearch();
    // The Stop button: the search notices it at its next read window.
    void Stop();

    // Set to 1 by Stop; only a search's cancelled end sets it back to 0.
    int StopFlag = 0;

  private:
    void setSearching(bool searching);
    void normalEnd();
    void cancelledEnd();
    // Shows the progress of the last file searched, if not shown yet.
    void showProgress();

    void processPendingEvents() override;
    bool stopRequested() override;
    void found(const SearchHit& hit) override;
    void fileSearched(std::size_t index, std::size_t lastIndex, std::string_view path) override;
    void fileNotSearched(std::string_view path, std::error_code error) override;

    Platform& platform_;
    BusyFrame& frame_;
    MainWindow& window_;
    const UnlistedFolders& unlistedFolders_;
    Unsearched unsearchedFiles_;
    // The progress after a file is shown at the next event pass that runs, where it can be seen:
    // setting the file box's text costs a text layout, which most files would pay for nothing.
    struct Progress {
        std::size_t index = 0;
        std::size_t lastIndex = 0;
        std::string path;
    };
    std::optional<Progress> unshownProgress_;
};

}  // namespace vorlin
