/*
 * Applies the classic look, then, at a whole screen scale above 1, sets an outline face as
 * application font.
 */
#include "kit/ToolLook.h"

#include <QApplication>

#include "kit/ClassicLook.h"

namespace vorlin {
namespace {

constexpr double kToolPoints = 8.25;

}  // namespace

void applyToolLook(QApplication& app) {
    applyClassicLook(app);
    if (app.devicePixelRatio() > 1.0 && wholeScale(app.devicePixelRatio())) {
        QApplication::setFont(msSansSerifOutline(kToolPoints));
    }
}

}  // namespace vorlin
