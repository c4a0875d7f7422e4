#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vorn::AccountPaneLook {

// The pieces the Account pane and its two-factor section share, so that both draw their fields and headings alike.

// The pane's text field: 12-point text on the panel surface, a hairline edge, 30 points tall. Named `identifier`
// when one is given.
QLineEdit* field(const QString& placeholder, const QString& identifier = {});
// A symbol of the icon set drawn `size` points square in `color`, sharp on a 2× display.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color);
// A section's heading: the upper-case title over its subtitle. `subtitleLabel`, when given, receives the subtitle's
// label so that its text can change.
QWidget* sectionHeader(const QString& title, const QString& subtitle, QLabel** subtitleLabel = nullptr);
// A section's column: its items 12 points apart, no margins.
QVBoxLayout* sectionColumn(QWidget* section);

}  // namespace vorn::AccountPaneLook
