/*
 * Builds the whole history list in the constructor, and nothing refreshes it afterwards, so a
 * changed history or current version needs a new rail. The versions arrive oldest first; the rows
 * are made from the end of the list, each a button holding a number, two lines of text and a
 * trailing mark. An empty list ends the construction early with a hint in place of rows. A click
 * leaves the rail through onRestore, which gets the version of that row; the row of the current
 * version is not connected.
 */
#include "generation/views/textstudio/TextStudioVersionRail.h"

#include "design/tokens/Palette.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioFigures.h"
#include "generation/views/textstudio/TextStudioLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorn {

using namespace TextStudioLook;

namespace {

QWidget* rule(const QColor& colour, QWidget* parent) {
  QWidget* line = GenerationViewPieces::divider(colour, 0, parent);
  line->setFixedHeight(1);
  return line;
}

// An outlined pill with no fill. Its fixed size policy keeps it at the width of its text, so the
// spare width of the row goes to the summary and detail.
QWidget* badge(const QString& shown, const QColor& colour, QWidget* parent) {
  auto* mark = new RoundedSurface({Qt::transparent, Palette::withOpacity(colour, 0.42), 5}, parent);
  mark->setObjectName(QStringLiteral("text-studio-version-badge"));
  mark->setFixedHeight(22);
  mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(mark);
  row->setContentsMargins(8, 0, 8, 0);
  row->addWidget(text(shown, systemRole(8, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2),
                      colour, mark));
  return mark;
}

}  // namespace

// Being current wins over the price: a current version that cost 4 credits shows "CURRENT", any
// other one "4 CR". Absent credits and a value of 0 both give no mark.
std::optional<QString> TextStudioVersionRail::trailingMark(const TextCardVersion& version, bool isCurrent) {
  if (isCurrent) return QStringLiteral("CURRENT");
  if (version.credits && *version.credits >= 1) return QString::number(*version.credits) + QStringLiteral(" CR");
  return std::nullopt;
}

TextStudioVersionRail::TextStudioVersionRail(QList<TextCardVersion> versions, std::optional<QUuid> currentVersionID,
                                             std::function<void(const TextCardVersion&)> onRestore,
                                             std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("text-studio-version-rail"));
  setAccessibleName(QStringLiteral("Version history"));
  setFixedWidth(kWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* rail = new RoundedSurface({surface(), hairline(), 8}, this);
  outer->addWidget(rail);
  auto* column = new QVBoxLayout(rail);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  QLabel* header = text(QStringLiteral("VERSIONS · STEPPING BACK IS FREE"),
                        systemRole(9, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2),
                        mutedText(), rail, 0.8);
  header->setContentsMargins(12, 12, 12, 8);
  column->addWidget(header);
  column->addWidget(rule(hairline(), rail));
  if (versions.isEmpty()) {
    QLabel* empty = text(kEmptyText, systemRole(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption),
                         mutedText(), rail);
    empty->setObjectName(QStringLiteral("text-studio-version-empty"));
    empty->setContentsMargins(12, 12, 12, 12);
    column->addWidget(empty);
    return;
  }
  // Read once before the loop, so the relative times of all rows are measured from the same
  // instant.
  const QDateTime moment = now ? now() : QDateTime::currentDateTimeUtc();
  // Numbers follow the recorded order while the rows run backwards: with three versions, index 2
  // is made first as V3 and index 0 last as V1. The index is signed, so it can reach -1 and end
  // the loop.
  for (qsizetype index = versions.size() - 1; index >= 0; --index) {
    const TextCardVersion& version = versions[index];
    const qsizetype number = index + 1;
    // Without a current id no row counts as current, and every version can be restored.
    const bool isCurrent = currentVersionID && version.id == *currentVersionID;
    // The face is a faint wash of the text colour: 0.09 while pressed, otherwise growing with the
    // hover, so a hover of 0.4 gives 0.02. The current row stays at 0 even when pressed.
    auto* row = new TextStudioButton(
        [isCurrent](const TextStudioButton::FaceState& state) {
          double opacity = 0;
          if (!isCurrent) opacity = state.pressed ? 0.09 : 0.05 * state.hover;
          return RoundedSurface::Look{Palette::withOpacity(primaryText(), opacity), Qt::transparent, 0};
        },
        rail);
    row->setObjectName(QStringLiteral("text-studio-version-") + QString::number(number));
    row->setAccessibleName(QStringLiteral("Version %1, %2").arg(number).arg(version.summary));
    row->setAccessibleDescription(isCurrent ? QStringLiteral("Current version") : QStringLiteral("Restore this version"));
    row->setAccessibilitySelected(isCurrent);
    row->setHoverable(!isCurrent);
    row->setHoverSeconds(0.08);
    row->setMinimumHeight(46);
    row->row()->setContentsMargins(12, 8, 12, 8);
    row->row()->setSpacing(12);
    QLabel* numberLabel = text(QStringLiteral("V") + QString::number(number), figureRole(),
                               isCurrent ? accentViolet() : secondaryText(), row);
    numberLabel->setObjectName(QStringLiteral("text-studio-version-number"));
    numberLabel->setFixedWidth(22);
    row->row()->addWidget(numberLabel);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* summary = new GenerationViewPieces::ElidedText(
        version.summary, systemRole(12, VornTypography::Weight::regular, VornTypography::TextStyle::callout),
        primaryText(), row, Qt::ElideRight);
    summary->setObjectName(QStringLiteral("text-studio-version-summary"));
    words->addWidget(summary);
    auto* detail = new GenerationViewPieces::ElidedText(
        TextStudioFigures::versionDetailLine(version, moment),
        systemRole(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption), mutedText(), row,
        Qt::ElideRight);
    detail->setObjectName(QStringLiteral("text-studio-version-detail"));
    words->addWidget(detail);
    row->row()->addLayout(words, 1);
    if (const std::optional<QString> mark = trailingMark(version, isCurrent)) {
      row->row()->addWidget(badge(*mark, isCurrent ? accentViolet() : mutedText(), row));
    } else {
      auto* room = new QWidget(row);
      room->setFixedSize(1, 22);
      row->row()->addWidget(room);
    }
    passClicksThrough(row);
    if (!isCurrent) {
      // The lambda outlives the constructor, so it holds its own copies of the callback and the
      // version; references would dangle once the parameters are gone.
      connect(row, &QAbstractButton::clicked, this, [onRestore, version] {
        if (onRestore) onRestore(version);
      });
    }
    column->addWidget(row);
    // The bottom row, the first recorded version, has no rule under it.
    if (version.id != versions.first().id) column->addWidget(rule(Palette::withOpacity(hairline(), 0.5), rail));
  }
}

}  // namespace vorn
