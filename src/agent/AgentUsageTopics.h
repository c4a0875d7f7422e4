#pragma once

#include <QMap>
#include <QString>

namespace vorn {

// Guidance texts by topic ("canvas", "boards", "timeline", "generation", "workflow") that the help tool
// hands to agents. Built once and never changed.
const QMap<QString, QString>& agentUsageTopics();

}  // namespace vorn
