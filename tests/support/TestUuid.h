#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

namespace vorn::test {

// The groups of a fixed id before its last, which holds the number. The default makes a well-formed random-kind
// id (version 4, variant 8), which code that checks an id's kind accepts.
struct UuidSeries {
  quint32 first = 0;
  quint16 second = 0;
  quint16 third = 0x4000;
  quint16 fourth = 0x8000;
};

// All-zero leading groups, the ids the render tests were written with (their digests and cache keys stay put).
inline constexpr UuidSeries kZeroUuidSeries{0, 0, 0, 0};

// A fixed id from a number, its last group the number's decimal digits: uuid(42) is
// 00000000-0000-4000-8000-000000000042, so a failure names the thing the test numbered. A test that numbers two
// kinds of thing apart gives each a series of its own: uuid(3, {.fourth = 0x8300}).
inline QUuid uuid(int n, const UuidSeries& series = {}) {
  return QUuid::fromString(QStringLiteral("%1-%2-%3-%4-%5")
                               .arg(series.first, 8, 16, QLatin1Char('0'))
                               .arg(series.second, 4, 16, QLatin1Char('0'))
                               .arg(series.third, 4, 16, QLatin1Char('0'))
                               .arg(series.fourth, 4, 16, QLatin1Char('0'))
                               .arg(n, 12, 10, QLatin1Char('0')));
}

}  // namespace vorn::test
