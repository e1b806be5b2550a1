#pragma once
#include <QPushButton>

namespace vorlin {

// A push button whose caption wraps at word boundaries inside the button, as a square button
// with a long caption needs.
class WrappingButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlin
