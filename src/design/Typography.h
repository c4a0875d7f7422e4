#pragma once

#include <QFont>

namespace vorn {

// Font roles of the interface. "Technical" is the family used for timecodes, clip labels and other
// figures: fixed-width digits so numbers don't jitter as they change.
namespace Typography {

QFont technical(double pointSize, QFont::Weight weight = QFont::Normal);
QFont system(double pointSize, QFont::Weight weight = QFont::Normal);

}  // namespace Typography
}  // namespace vorn
