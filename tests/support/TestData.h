#pragma once

#include <QString>

namespace vorn::test {

// Absolute path of a file under tests/data.
inline QString dataPath(const QString& relative) {
  return QStringLiteral(VORN_TEST_DATA_DIR "/") + relative;
}

}  // namespace vorn::test
