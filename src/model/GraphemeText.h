#pragma once

#include <QString>
#include <QStringList>

namespace vorn {

// The user-perceived characters (grapheme clusters) of a text, in order: a letter with its combining marks, or an
// emoji made of several code points, is one. Any thread.
QStringList graphemeClusters(const QString& text);

// How many user-perceived characters a text has (what a person counts, and what character limits count).
qsizetype userPerceivedCharacterCount(const QString& text);

}  // namespace vorn
