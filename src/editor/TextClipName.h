#pragma once

#include <QString>

namespace vorn {

// The name of a new text clip: the first non-empty line of its text, trimmed, "Title" when empty,
// cut to 27 user-perceived characters and an ellipsis when longer than 28.
QString textClipName(const QString& text);

}  // namespace vorn
