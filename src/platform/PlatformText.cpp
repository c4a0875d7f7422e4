/*
 * Builds display wording through Qt's translators at each call and caches nothing, so a text
 * fetched earlier keeps its old language after a translator changes.
 */
#include "platform/PlatformText.h"

#include <QCoreApplication>
#include <QKeySequence>

namespace vorn::PlatformText {

// NativeText follows the interface language, so the result is for display and may not parse back
// under another one.
QString shortcut(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }

QString modifier(Qt::KeyboardModifier modifier) {
  // The names QKeySequence writes in its native text, from the same translation context.
  switch (modifier) {
    case Qt::ControlModifier:
      return QCoreApplication::translate("QShortcut", "Ctrl");
    case Qt::AltModifier:
      return QCoreApplication::translate("QShortcut", "Alt");
    case Qt::ShiftModifier:
      return QCoreApplication::translate("QShortcut", "Shift");
    case Qt::MetaModifier:
      return QCoreApplication::translate("QShortcut", "Meta");
    // A combination such as Ctrl|Shift equals no single case and ends here, as does NoModifier:
    // the result is empty.
    default:
      return {};
  }
}

QString fileManager() { return QCoreApplication::translate("PlatformText", "File Manager"); }

QString thisComputer(LetterCase letterCase) {
  // Two whole literals, so that each can be translated by itself instead of capitalising a
  // translated word.
  return letterCase == LetterCase::sentence ? QCoreApplication::translate("PlatformText", "This computer")
                                            : QCoreApplication::translate("PlatformText", "this computer");
}

QString anotherComputer(LetterCase letterCase) {
  return letterCase == LetterCase::sentence ? QCoreApplication::translate("PlatformText", "Another computer")
                                            : QCoreApplication::translate("PlatformText", "another computer");
}

QString counted(qsizetype count, const QString& one, const QString& many) {
  // Only exactly 1 takes `one`; QString::number ignores the locale, so 1200 gives "1200 clips"
  // without a group separator.
  return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

}  // namespace vorn::PlatformText
