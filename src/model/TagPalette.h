#pragma once

#include "model/Tag.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace vorn {

// The twelve colours offered for user tags, and the choice of a colour for a new tag.
namespace TagPalette {

// "#E07A7A" … "#A89078", in palette order.
const QStringList& colors();

// One of the least-used colours among the given tags, chosen uniformly at random. Colour texts that a tag
// carries but the palette lacks count as further candidates. The random source is injectable for tests.
QString nextColorHex(const QList<Tag>& tags, QRandomGenerator* random = QRandomGenerator::global());

}  // namespace TagPalette

}  // namespace vorn
