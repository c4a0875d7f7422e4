#pragma once

#include <QString>
#include <QUuid>

namespace vorn {

// A project or revision id as the cloud code's log lines write it: upper case, without braces (paths and request
// bodies carry lower case).
inline QString logUUID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace vorn
