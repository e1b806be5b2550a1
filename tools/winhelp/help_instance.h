#pragma once
// One viewer per help file. The first viewer of a file listens on a local socket named after
// the file; a second viewer of the same file connects, asks the first to come to the front, and
// exits. Local sockets are per user (the name holds the user id) and vanish with the process.
#include <QObject>
#include <QString>

class QLocalServer;

namespace winhelp {

// The socket name for a help file: the same for every path that leads to the same file.
QString instanceName(const QString& helpFilePath);

// Asks the viewer listening on `name` to come forward; true when one answered.
bool handOverToRunningViewer(const QString& name);

// Listens on `name` and emits raiseRequested() for each viewer that hands over.
class ViewerInstance : public QObject {
    Q_OBJECT
  public:
    explicit ViewerInstance(QObject* parent = nullptr);
    // False when the name could not be taken (another viewer got it first).
    bool listen(const QString& name);

  signals:
    void raiseRequested();

  private:
    QLocalServer* server_;
};

}  // namespace winhelp
