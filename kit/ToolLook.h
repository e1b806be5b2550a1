#pragma once
class QApplication;

namespace vorlin {

// The look of the program's own helper windows (the help viewer, the single-file scanner): the
// classic look, and at a whole screen scale above 1 the outline face of MS Sans Serif for every
// text. Their texts are set by text browsers, item views and editable fields, which draw a bitmap
// face without the style's pixel-by-pixel enlargement; the classic forms lay out in twips instead.
void applyToolLook(QApplication& app);

}  // namespace vorlin
