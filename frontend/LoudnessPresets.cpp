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

int MatchingPreset(const QString& Target, const QString& Ceiling) {
  const TConversion TargetNumber = ConvertNumberText(Target);
  const TConversion CeilingNumber = ConvertNumberText(Ceiling);
  if (TargetNumber.ErrorPos > 0 || CeilingNumber.ErrorPos > 0)
    return CustomPreset;
  for (int Index = 0; Index < CustomPreset; ++Index)
    if (LoudnessPresets[Index].Target == TargetNumber.Value &&
        LoudnessPresets[Index].Ceiling == CeilingNumber.Value)
      return Index;
  return CustomPreset;
}

} // namespace ampwin
