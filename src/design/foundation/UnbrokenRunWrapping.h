#pragma once

#include <QString>
#include <QTextOption>

namespace vorn {

// The wrapping for a text laid out in a box. Word wrapping looks ahead for a word boundary from every line
// it breaks inside a run without a space, which makes the layout of one long unbroken paragraph quadratic in
// its length (a pasted million-character run took minutes); a text holding such a run is broken anywhere
// instead. Used by the multi-line and markdown editors and the canvas text card's picture.
namespace UnbrokenRunWrapping {

// Longer than any line a box shows, so a run this long is broken inside anyway.
inline constexpr qsizetype kLongestWordWrappedRun = 400;

// Whether the text holds a run of more characters than kLongestWordWrappedRun without a space or line break.
bool hasLongUnbrokenRun(QStringView text);

// WrapAnywhere for a text with such a run, else WrapAtWordBoundaryOrAnywhere.
QTextOption::WrapMode wrapModeFor(QStringView text);

}  // namespace UnbrokenRunWrapping

}  // namespace vorn
