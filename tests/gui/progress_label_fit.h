#pragma once
// The progress label `label2` shows the widest count a search can reach whole, inside its frame:
// checked at 96 dpi and on a 200% screen.
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include "engine/search_run.h"
#include "tests/gui/form1_controls.h"

namespace vorlin::testing {

inline void expectWidestProgressFits(const Form1Controls& form) {
    QLabel* label = form.label2;
    const QString before = label->text();
    label->setText(QString::fromStdString(progressText(999999, 999999)));
    // The label's own size hint holds the text, its indent and its border.
    EXPECT_LE(label->sizeHint().width(), label->width())
        << label->text().toStdString() << " in " << QFontInfo(label->font()).family().toStdString()
        << " adv " << label->fontMetrics().horizontalAdvance(label->text()) << " br "
        << label->fontMetrics().boundingRect(label->text()).width() << " indent " << label->indent()
        << " margin " << label->margin() << " fw " << label->frameWidth();
    EXPECT_TRUE(form.Frame1->contentsRect().contains(label->geometry()))
        << "label2 at " << label->geometry().x() << "+" << label->geometry().width()
        << ", the frame's inside ends at " << form.Frame1->contentsRect().right();
    label->setText(before);
}

}  // namespace vorlin::testing
