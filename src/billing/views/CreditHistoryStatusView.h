#pragma once

#include <QString>
#include <QWidget>

namespace vorn {

// One state of the credits history's list (loading, failed, empty, nothing matching, loading more): a symbol over a
// centred message, both in the secondary tone, at least 132 points tall across the full width. Screen readers read
// it as its message alone.
class CreditHistoryStatusView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumHeight = 132;

  CreditHistoryStatusView(QString message, QString systemImage, QWidget* parent = nullptr);

  const QString& message() const { return m_message; }
  const QString& systemImage() const { return m_systemImage; }
  void setContent(const QString& message, const QString& systemImage);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The message's rectangle for a width, wrapped onto as many lines as it needs.
  QRect messageRect(int width) const;

  QString m_message;
  QString m_systemImage;
};

}  // namespace vorn
