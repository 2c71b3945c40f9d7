// The pictures drawn for this program: the window icon and the Go button's glyph.
#pragma once

#include <QIcon>

namespace ampwin {

QIcon WindowIcon(); // 16 x 16 and 32 x 32
QIcon GoGlyph();    // the Go button's picture above its caption

} // namespace ampwin
