#pragma once

#include <QString>

namespace vorn {

// A readable name for a model id that no catalogue names: the text after the first ":", its last "/" piece, "-" and
// "_" as spaces, each word capitalised ("studio:video/fast-draft_v2" gives "Fast Draft V2"). An id that leaves
// nothing ("abc:", "") comes back unchanged. Any thread.
QString fallbackModelDisplayName(const QString& modelID);

}  // namespace vorn
