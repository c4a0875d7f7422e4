#pragma once

#include "cloud/views/CloudSyncGlyphModel.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Typography.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vorn {

// The pieces the cloud dialogs and the storage panel share.

// The name between typographic double quotation marks, unchanged: “name”.
QString quotedProjectName(const QString& name);

// A plain text in `role` and `color` that wraps within its width and keeps its whole height.
QLabel* cloudViewText(const QString& text, const VornTypography::Role& role, const QColor& color,
                      QWidget* parent = nullptr);
// A one-line text in `role` and `color`.
QLabel* cloudViewLine(const QString& text, const VornTypography::Role& role, const QColor& color,
                      QWidget* parent = nullptr);
void setCloudViewTextColor(QLabel* label, const QColor& color);

// A compact, enabled action button of the cloud views with its accessibility identifier.
VornFoundation::ActionButton* cloudViewButton(const QString& title, VornFoundation::ActionButtonRole role,
                                              std::optional<QString> systemImage, const QString& identifier,
                                              std::function<void()> action, QWidget* parent = nullptr);

// The two lines of a cloud dialog's message: what happens (secondary text) over the detail (tertiary text), both
// 13-point, wrapped, 8 points apart, across the whole width.
QWidget* cloudViewMessageLines(const QString& first, const QString& second, QWidget* parent = nullptr);
// A row of buttons 8 points apart, in the order given.
QWidget* cloudViewButtonRow(const QList<QWidget*>& buttons, QWidget* parent = nullptr);

// The amber warning symbol beside a wrapped note, aligned to the top.
QWidget* cloudViewWarningRow(QLabel* note, QWidget* parent = nullptr);

// The palette colour of a cloud glyph tint, shared by the toolbar glyph and the details header.
QColor cloudSyncTintColor(CloudSyncGlyphModel::Tint tint);

// One symbol centred in a fixed frame, hidden from assistive technology; the cloud sync header and banners use it.
class CloudViewSymbol final : public QWidget {
 public:
  CloudViewSymbol(VornIcon icon, QSize frame, QWidget* parent = nullptr);
  const VornIcon& icon() const { return m_icon; }
  void setIcon(VornIcon icon);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VornIcon m_icon;
};

}  // namespace vorn
