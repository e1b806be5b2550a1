#pragma once
// The program's classic look (style, palette, faces) for one test; the test binary's default
// style and palette come back afterwards.
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "kit/ClassicLook.h"

namespace vorlin::testing {

class ClassicLookScope {
  public:
    ClassicLookScope()
        : styleName_(QApplication::style()->name()), palette_(QApplication::palette()) {
        applyClassicLook(*qApp);
    }
    ~ClassicLookScope() {
        QApplication::setStyle(QStyleFactory::create(styleName_));
        QApplication::setPalette(palette_);
    }
    ClassicLookScope(const ClassicLookScope&) = delete;
    ClassicLookScope& operator=(const ClassicLookScope&) = delete;

  private:
    QString styleName_;
    QPalette palette_;
};

}  // namespace vorlin::testing
