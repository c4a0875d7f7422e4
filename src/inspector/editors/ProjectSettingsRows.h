#pragma once

#include "design/surfaces/PropertyRow.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;

namespace vorn::inspector {

// One line of text that shows as much of `fullText` as fits, cutting in the middle, and that the user can select.
class ProjectSettingsValueText final : public QLabel {
  Q_OBJECT

 public:
  ProjectSettingsValueText(const QString& text, const QFont& font, QWidget* parent = nullptr);

  const QString& fullText() const { return m_fullText; }
  void setFullText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void elide();

  QString m_fullText;
};

// The rounded fill behind a row's value; the fill and border take no clicks, so the text inside stays selectable.
class ProjectSettingsPill final : public QWidget {
 public:
  ProjectSettingsPill(QColor fill, std::optional<QColor> border, QWidget* parent = nullptr);
  QBoxLayout* contentLayout() const { return m_layout; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_fill;
  std::optional<QColor> m_border;
  QBoxLayout* m_layout;
};

// A read-only fact: label, optional detail and symbol on the leading side, the value in a pill at most 172 wide.
// The value text is named "project-settings-value-" + slug of the label.
class ProjectSettingsReadOnlyRow final : public VornFoundation::Surface::PropertyRow {
  Q_OBJECT

 public:
  ProjectSettingsReadOnlyRow(const QString& label, const QString& value, const std::optional<QString>& detail,
                             const std::optional<QString>& systemImage, bool showsDivider, QWidget* parent = nullptr);

  QString value() const;
  void setValue(const QString& value);
  void setDetail(const QString& detail);
  ProjectSettingsValueText* valueText() const { return m_value; }

  static constexpr int kMaximumPillWidth = 172;

 private:
  ProjectSettingsReadOnlyRow(const QString& label, ProjectSettingsValueText* value,
                             const std::optional<QString>& detail, const std::optional<QString>& systemImage,
                             bool showsDivider, QWidget* parent);

  ProjectSettingsValueText* m_value;
};

// A filled circle of one colour that takes no clicks: the status and tone markers.
class ProjectSettingsDot final : public QWidget {
 public:
  ProjectSettingsDot(const QColor& color, int side, QWidget* parent = nullptr);
  const QColor& color() const { return m_color; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_color;
};

// A status: a dot tinted with the status colour before the value, in a pill. The value text is named
// "project-settings-value-" + slug of the label.
class ProjectSettingsStatusRow final : public VornFoundation::Surface::PropertyRow {
  Q_OBJECT

 public:
  ProjectSettingsStatusRow(const QString& label, const QString& value, const std::optional<QString>& detail,
                           const QString& systemImage, const QColor& tint, bool showsDivider,
                           QWidget* parent = nullptr);

  QString value() const;
  QColor tint() const { return m_tint; }
  // Value, detail and tint together; the symbol stays the one the row was built with.
  void setStatus(const QString& value, const QString& detail, const QColor& tint);

 private:
  QLabel* m_value;
  ProjectSettingsDot* m_dot;
  QColor m_tint;
};

// The hairline between the page's sections.
class ProjectSettingsDivider final : public QWidget {
 public:
  explicit ProjectSettingsDivider(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {1, 1}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The rounded card a section stands on.
class ProjectSettingsSectionCard : public QWidget {
 public:
  explicit ProjectSettingsSectionCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The slug the value texts are named with: lower case, runs of other characters as one hyphen.
QString projectSettingsValueName(const QString& label);

}  // namespace vorn::inspector
