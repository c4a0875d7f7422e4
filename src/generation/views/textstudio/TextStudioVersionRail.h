#pragma once

#include "model/TextCardVersion.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// The history of the text card open in Text Studio, in the panel's version popup: newest first, the current version
// marked "CURRENT", each other one restorable with a click. It only shows and reports; the panel restores.
class TextStudioVersionRail : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 300;
  static inline const QString kEmptyText = QStringLiteral("No versions yet. A rewrite records one.");

  // `now` tells the rows' relative times (the current time when not given).
  TextStudioVersionRail(QList<TextCardVersion> versions, std::optional<QUuid> currentVersionID,
                        std::function<void(const TextCardVersion&)> onRestore,
                        std::function<QDateTime()> now = {}, QWidget* parent = nullptr);

  // The trailing mark of a row: "CURRENT", the credits and " CR" when at least 1, else none.
  static std::optional<QString> trailingMark(const TextCardVersion& version, bool isCurrent);
};

}  // namespace vorn
