#include "LoudnessPresets.h"

#include "NumberFieldChecks.h"

namespace ampwin {

QStringList PresetCaptions() {
  QStringList Captions;
  for (const TLoudnessPreset& Preset : LoudnessPresets)
    Captions << QLatin1String(Preset.Caption);
  Captions << QStringLiteral("Custom");
  return Captions;
}

QString PresetText(double Value) {
  return FormatG(Value, u'.');
}

} // namespace ampwin
