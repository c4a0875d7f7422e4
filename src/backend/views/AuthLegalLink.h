#pragma once

#include "backend/records/LegalRecords.h"

#include <QAbstractButton>
#include <QColor>
#include <QUrl>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace vorn {

// One link of the registration's legal consent ("Terms of Service", "Privacy Policy"): small semibold text, underlined
// and active only while its document has an address on the web host; otherwise half transparent and inert. Hover
// eases the text from the resting to the hovered colour. Activating it hands the document to `onOpen`.
class AuthLegalLink : public QAbstractButton {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    std::optional<LegalDocumentDTO> document;
    QColor restingColor;
    QColor hoveredColor;
    QString accessibilityIdentifier;
    std::function<void(const LegalDocumentDTO&)> onOpen;
  };

  // `webHost` is the base the document's address resolves against; `stepSeconds` gives the hover's ease length.
  AuthLegalLink(Options options, QUrl webHost, std::function<double()> stepSeconds, QWidget* parent = nullptr);

  void setDocument(std::optional<LegalDocumentDTO> document);
  const std::optional<LegalDocumentDTO>& document() const { return m_options.document; }
  bool isHovered() const { return m_isHovered; }
  // The document's address made absolute against the web host; invalid without a document or a usable address.
  QUrl documentURL() const;
  static QUrl documentURL(const std::optional<LegalDocumentDTO>& document, const QUrl& webHost);
  // The colour the title is drawn in now.
  QColor shownColor() const;

  void handleHover(bool inside);
  void open();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double kHorizontalPadding = 3.0;
  static constexpr double kMinimumHeight = 30.0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyDocument();

  Options m_options;
  QUrl m_webHost;
  std::function<double()> m_stepSeconds;
  bool m_isHovered = false;
  double m_hoverProgress = 0;
  QVariantAnimation* m_hoverAnimation;
};

}  // namespace vorn
