#pragma once
// The "Scan Single File" window: the user picks or drops one file and sees which spy program it
// belongs to. Everything it shows comes from reportOnFile; the window only displays it.
#include <QWidget>

#include "platform/file_system.h"
#include "tools/fileprobe/printing/file_report.h"
#include "tools/fileprobe/searching/probe_setup.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vorlin::fileprobe {

class ProbeWindow : public QWidget {
    Q_OBJECT

  public:
    // Without a matcher in `setup`, the window says why and takes no files.
    ProbeWindow(FileSystem& files, ProbeSetup setup, QWidget* parent = nullptr);
    ~ProbeWindow() override;

    // Reads the file at a host path and shows the report; what choosing and dropping lead to.
    void loadFile(const QString& hostPath);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void chooseFile();
    void showReport(const FileReport& report);
    void clearReport();

    FileSystem& files_;
    ProbeSetup setup_;
    QPushButton* chooseButton_;
    QLabel* pathLabel_;
    QLabel* explanationLabel_;
    QLabel* sizeLabel_;
    QLabel* statusLabel_;
    QTreeWidget* findingsList_;
};

}  // namespace vorlin::fileprobe
