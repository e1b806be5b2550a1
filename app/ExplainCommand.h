#pragma once
// Command4, "Explain and optionally erase file": names the spy program that the selected file of
// List2 belongs to and erases the file when the user confirms.
#include <QObject>
#include <optional>
#include <string>

namespace vorlin {

class MainWindow;
struct Platform;

class ExplainCommand : public QObject {
    Q_OBJECT
  public:
    ExplainCommand(Platform& platform, MainWindow& window, QObject* parent = nullptr);

    void Click();

  private:
    // The row of the last selected entry of List2, if any.
    std::optional<int> selectedRow() const;
    // True when the path lies on a drive that is a disk image, which is only read.
    bool onDiskImage(const std::string& path) const;
    void erase(int row, const std::string& path);

    Platform& platform_;
    MainWindow& window_;
};

}  // namespace vorlin
