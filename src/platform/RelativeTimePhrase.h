#pragma once

#include <QDateTime>
#include <QString>

namespace vorn {

// An English phrase for a moment relative to now, in full units: "30 seconds ago", "in 5 minutes", "1 day ago".
// The largest unit (second, minute, hour, day, week, month, year) of which at least one whole fits is used, its
// count cut toward zero; the present moment reads "in 0 seconds". The lease dialog's "since" phrase and the cloud sync
// details' last-sync times come from here.
QString relativeTimePhrase(const QDateTime& moment, const QDateTime& now);

}  // namespace vorn
