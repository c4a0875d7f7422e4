#pragma once

#include <QKeyCombination>
#include <QString>

namespace vorn::PlatformText {

// The words every view uses where a text names a key, a program of the desktop or a machine, so that
// tooltips, hints and messages speak of this platform (Ctrl and Alt, the file manager, "this computer")
// in one voice. Texts a person reads only: values sent to the back end keep their own words.

// A shortcut as the desktop's menus write it: "Ctrl+Z", "Ctrl+Shift+Z", "Alt+Left".
QString shortcut(QKeyCombination keys);
// One modifier key: "Ctrl", "Alt", "Shift", "Meta".
QString modifier(Qt::KeyboardModifier modifier);

// The program that shows files and folders, as a menu names it: "File Manager".
QString fileManager();
// How a machine's name starts: in running text, or at the start of a sentence.
enum class LetterCase { lower, sentence };
// The user's machine and another machine: "this computer", "another computer" ("This computer", "Another
// computer" at the start of a sentence).
QString thisComputer(LetterCase letterCase = LetterCase::lower);
QString anotherComputer(LetterCase letterCase = LetterCase::lower);

// A count with its noun in the number it takes: "1 clip", "0 clips", "3 clips".
QString counted(qsizetype count, const QString& one, const QString& many);

}  // namespace vorn::PlatformText
