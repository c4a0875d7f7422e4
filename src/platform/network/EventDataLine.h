#pragma once

#include <QStringView>

#include <optional>

namespace vorn {

// The payload of a server-sent event's "data:" line: the rest of the line trimmed of spaces and tabs; none for any
// other line. The event stream readers take each such line as one whole frame.
std::optional<QStringView> eventDataPayload(QStringView line);

}  // namespace vorn
