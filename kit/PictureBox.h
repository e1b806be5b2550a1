#pragma once
#include <QLabel>

namespace vorlin {

// A picture box: shows its picture at its own size from the top-left corner, never scaled (a
// larger one is clipped, around a smaller one the background shows), and reports clicks.
class PictureBox : public QLabel {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool releaseEndsDoubleClick_ = false;
};

}  // namespace vorlin
