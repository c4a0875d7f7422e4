/*
 * Makes a readable name by cutting a model id down to its last piece, turning separators into
 * spaces and then recasing the words, which has to come after the separators are gone because
 * words are split at white space.
 */
#include "model/ModelDisplayName.h"

#include <QStringList>

namespace vorn {
namespace {

// Each run of characters between white space gets its first character upper-cased and the rest lower-cased.
QString capitalisedWords(const QString& text) {
  QString result;
  result.reserve(text.size());
  bool atWordStart = true;
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is taken as one character, because its halves have no case mapping when
    // converted separately.
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length);
    if (character.front().isSpace()) {
      result += character;
      atWordStart = true;
    } else {
      result += atWordStart ? character.toUpper() : character.toLower();
      atWordStart = false;
    }
    i += length;
  }
  return result;
}

}  // namespace

QString fallbackModelDisplayName(const QString& modelID) {
  const qsizetype colon = modelID.indexOf(QLatin1Char(':'));
  QString name = colon >= 0 ? modelID.mid(colon + 1) : modelID;
  // Skipping empty parts makes a trailing slash harmless: "a/b/" gives "b".
  const QStringList pieces = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!pieces.isEmpty()) name = pieces.back();
  name.replace(QLatin1Char('-'), QLatin1Char(' '));
  name.replace(QLatin1Char('_'), QLatin1Char(' '));
  name = capitalisedWords(name);
  return name.isEmpty() ? modelID : name;
}

}  // namespace vorn
