// What a screen reader announces for a control: the name holds the words its caption or label
// shows, so that what is heard matches what is seen; a description, read after the name, says
// what the caption alone does not (a field's meaning, unit and range, what a button does). Set on
// the controls only: nothing that is drawn changes.
#pragma once

#include <QString>

class QWidget;

namespace ampwin {

struct TFieldRange;

void Announce(QWidget* Control, const QString& Name, const QString& Description = {});

// A caption as it is seen: without the accelerator's "&" and the padding.
QString ShownCaption(const QString& Caption);

// A number field's range as the field checks enforce it: "from -40 to -5".
QString RangeText(const TFieldRange& Range);

} // namespace ampwin
