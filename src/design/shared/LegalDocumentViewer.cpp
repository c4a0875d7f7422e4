/*
 * Builds a modal panel around a legal document page and keeps it in step with that page. The
 * constructor lays out the header, divider, content area and outline, then connects the page's
 * signals: contentChanged refills the browser, and the two flag signals choose between document,
 * loading card and failure view. Clicks run the other way, links to followLink() and the retry
 * button to retry(), and their results come back through the same signals. The viewer shares
 * ownership of the page and closes only by calling onDismiss.
 */
#include "design/shared/LegalDocumentViewer.h"

#include "design/controls/ActionButton.h"
#include "design/controls/ActivityRing.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::VornFoundation {
namespace {

// sizeHint() adds this inset back on both sides, so 2 × 24 must stay equal to the 48 that
// panelSize() takes off.
constexpr int kLegalPanelInset = 24;  // each side; the panel is 48 smaller than the space it is given
constexpr double kLegalPanelRadius = 12;

QLabel* legalText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // A label left to detect its format could read a title containing tags as rich text; plain text
  // shows it as written.
  label->setTextFormat(Qt::PlainText);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A symbol in a fixed square, hidden from assistive technologies.
class LegalSymbol final : public QWidget {
 public:
  LegalSymbol(QString name, double size, QColor color, int side, QWidget* parent)
      : QWidget(parent), m_icon(std::move(name), size, std::move(color)) {
    setFixedSize(side, side);
    // Clicks pass through to the widget beneath, so the symbol never swallows one.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(painter, QRectF(rect()).center());
  }

 private:
  VornIcon m_icon;
};

// The document itself. Links go to the page's policy instead of being followed by the browser, and the document
// gets no resource from this machine: Qt's browser would otherwise read local files that a page's images or
// style sheets name.
class LegalDocumentBrowser final : public QTextBrowser {
 public:
  explicit LegalDocumentBrowser(QWidget* parent) : QTextBrowser(parent) {
    // With link opening off the browser still emits anchorClicked, and that signal is the viewer's
    // only route to followLink(). Turned on, the browser would navigate by itself and bypass the
    // page's decider.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
  }

  // Both arguments are ignored, so a remote image or style sheet comes back as empty as a local
  // one.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// A rounded card that paints its own fill.
class LegalCard final : public QWidget {
 public:
  // A radius of 0 gives a plain rectangle, which is how the divider under the header uses this
  // class.
  LegalCard(QColor fill, double radius, QWidget* parent) : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_fill.isValid()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
  }

 private:
  QColor m_fill;
  double m_radius;
};

// The area under the header: the background, the document filling it, and the loading card or failure view
// centred over it.
class LegalContentArea final : public QWidget {
 public:
  explicit LegalContentArea(QWidget* parent) : QWidget(parent) {}
  // Children listed here keep their size hint and sit in the middle; place() stretches the others
  // over the whole area. The list does not own them, the area does as their parent.
  QList<QWidget*> centred;

 protected:
  void paintEvent(QPaintEvent*) override {
    // The panel's lower corners are rounded; the area's fill follows them.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kLegalPanelRadius, kLegalPanelRadius);
    // This strip squares off the upper corners, where the area meets the divider, and leaves the
    // lower two round. In an area 400 high it covers 0 to 12; in one lower than 12 it stops at the
    // area's own height.
    path.addRect(QRectF(0, 0, width(), std::min<double>(height(), kLegalPanelRadius)));
    // The strip overlaps the rounded rectangle. With the default odd-even rule the overlap would
    // count as outside and stay unpainted.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path.simplified(), Palette::background());
  }
  void resizeEvent(QResizeEvent*) override { place(); }

 public:
  // Runs on a resize and from refresh(). In an area 700 wide, a card whose hint is 200 wide starts
  // at x = 250. A card larger than the area gets a negative offset and overhangs evenly on both
  // sides.
  void place() {
    for (QObject* child : children()) {
      // children() also returns objects that are not widgets, so the cast can yield null.
      auto* widget = qobject_cast<QWidget*>(child);
      if (!widget) continue;
      if (centred.contains(widget)) {
        const QSize size = widget->sizeHint();
        widget->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
      } else {
        widget->setGeometry(rect());
      }
    }
  }
};

// The overlay's surface: the panel, sized from the space the overlay gives it, inside a margin that holds its
// shadow.
class LegalPanelFrame final : public QWidget {
 public:
  LegalPanelFrame() { m_panel = new QWidget(this); }
  QWidget* panel() const { return m_panel; }

  QSize sizeHint() const override {
    const QSizeF available = parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(1000, 900);
    const QSizeF panel = LegalDocumentViewer::panelSize(available);
    // A parent of 600 by 500 gives a panel of 552 by 452 and a hint of 600 by 500, exactly the
    // parent. At 1000 by 900 the panel stops at 760 each way and the hint is 808 by 808.
    return QSize(static_cast<int>(panel.width()) + 2 * kLegalPanelInset,
                 static_cast<int>(panel.height()) + 2 * kLegalPanelInset);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    m_panel->setGeometry(rect().adjusted(kLegalPanelInset, kLegalPanelInset, -kLegalPanelInset, -kLegalPanelInset));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel(m_panel->geometry());
    SoftShadow::paint(painter, panel, kLegalPanelRadius, QColor::fromRgbF(0, 0, 0, 0.48f), 32, QPointF(0, 14));
    painter.setPen(Qt::NoPen);
    // The panel widget is a plain QWidget that paints nothing, so this fill is what shows behind
    // the header.
    painter.setBrush(Palette::surface());
    painter.drawRoundedRect(panel, kLegalPanelRadius, kLegalPanelRadius);
  }

 private:
  QWidget* m_panel;
};

// The outline goes over the panel's children, so it is drawn by a widget of its own laid on top.
class LegalPanelOutline final : public QWidget {
 public:
  explicit LegalPanelOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.46), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The half-point pen is centred on its path, so insetting by 0.25 keeps the whole stroke
    // inside the widget. Taking the same 0.25 off the radius makes the stroke's outer edge follow
    // the panel's radius of 12.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), kLegalPanelRadius - 0.25,
                            kLegalPanelRadius - 0.25);
  }
};

// Keeps the outline over the whole panel.
class LegalPanelOutlineTracker final : public QObject {
 public:
  // The panel owns the tracker as its parent, so the two go together.
  explicit LegalPanelOutlineTracker(QWidget* panel) : QObject(panel), m_panel(panel) {
    panel->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      for (QObject* child : m_panel->children())
        if (auto* outline = dynamic_cast<LegalPanelOutline*>(child)) {
          outline->setGeometry(m_panel->rect());
          outline->raise();
        }
    }
    // The event is only observed; returning true would keep the resize from the panel.
    return false;
  }

 private:
  QWidget* m_panel;
};

}  // namespace

// A space of 800 by 600 gives 752 by 552. One of 300 by 300 gives 320 by 360, so in a small space
// the panel is larger than what is available.
QSizeF LegalDocumentViewer::panelSize(const QSizeF& available) {
  return {std::min(std::max(available.width() - 48, 320.0), 760.0),
          std::min(std::max(available.height() - 48, 360.0), 760.0)};
}

// `content` must not be null. The base class is initialised before the members, so it reads the
// title and copies onDismiss while both parameters are still intact; only then are they moved. The
// body therefore uses m_content and m_onDismiss, never the emptied parameters.
LegalDocumentViewer::LegalDocumentViewer(std::shared_ptr<LegalDocumentPage> content, std::function<void()> onDismiss,
                                         QWidget* parent)
    : Surface::ModalOverlay(
          {QStringLiteral("legal-document-viewer"), content->document().title(), kDimOpacity, onDismiss},
          new LegalPanelFrame, parent),
      m_content(std::move(content)),
      m_onDismiss(std::move(onDismiss)) {
  installAccessibilityFactory();
  const QString title = m_content->document().title();
  // The callbacks given to the buttons and the key monitor hold this guarded pointer, so one that
  // runs after the viewer is gone does nothing.
  QPointer<LegalDocumentViewer> self(this);
  const auto dismiss = [self] {
    if (self && self->m_onDismiss) self->m_onDismiss();
  };

  // The cast relies on the frame passed to the base class above; a different surface there needs a
  // change here too.
  auto* frame = static_cast<LegalPanelFrame*>(surface());
  m_panel = frame->panel();
  m_panel->setObjectName(QStringLiteral("legal-document-panel"));
  new LegalPanelOutlineTracker(m_panel);
  auto* column = new QVBoxLayout(m_panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(m_panel);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 12, 16, 12);
  headerRow->setSpacing(12);
  headerRow->addWidget(new LegalSymbol(QStringLiteral("doc.text"), 15, Palette::accent(), 22, header));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = legalText(title, VornTypography::system15Medium, Palette::textPrimary(), header);
  titleLabel->setObjectName(QStringLiteral("legal-document-title"));
  texts->addWidget(titleLabel);
  auto* versionLabel =
      legalText(m_content->document().subtitle(), VornTypography::system11, Palette::textTertiary(), header);
  versionLabel->setObjectName(QStringLiteral("legal-document-version"));
  texts->addWidget(versionLabel);
  headerRow->addLayout(texts);
  // The stretch takes the spare width, which keeps the close button at the right edge.
  headerRow->addStretch(1);
  GlyphButtonOptions close;
  close.systemImage = QStringLiteral("xmark");
  close.size = 28;
  close.glyphSize = 13;
  close.weight = VornTypography::Weight::medium;
  close.activeTint = Palette::accent();
  close.accessibilityLabel = QStringLiteral("Close ") + title;
  close.accessibilityIdentifier = QStringLiteral("legal-document-close");
  close.action = dismiss;
  headerRow->addWidget(new GlyphButton(std::move(close), header));
  column->addWidget(header);

  auto* divider = new LegalCard(Palette::withOpacity(Palette::border(), 0.38), 0, m_panel);
  divider->setFixedHeight(1);  // a half-point line, drawn by the fill's antialiasing at one pixel
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(divider);

  auto* area = new LegalContentArea(m_panel);
  m_browser = new LegalDocumentBrowser(area);
  m_browser->setObjectName(QStringLiteral("legal-document-web-content"));
  // A transparent browser lets the area's fill and its rounded lower corners show through. The
  // colour applies to text for which the document sets none.
  m_browser->setStyleSheet(
      QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(Palette::textPrimary().name()));
  // The browser's content does not change on the click. The new page arrives later through
  // contentChanged, or never if the link is refused or fails.
  connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { m_content->followLink(link); });

  // The card and the failure view are created after the browser, so they stack above it as later
  // siblings.
  m_loadingCard = new LegalCard(Palette::withOpacity(Palette::surface(), 0.92), 8, area);
  m_loadingCard->setObjectName(QStringLiteral("legal-document-loading"));
  setAccessibility(m_loadingCard, m_loadingCard->objectName(), QStringLiteral("Loading ") + title);
  auto* loadingColumn = new QVBoxLayout(m_loadingCard);
  loadingColumn->setContentsMargins(16, 16, 16, 16);
  loadingColumn->setSpacing(12);
  loadingColumn->addWidget(new Surface::ActivityRing({0, true, 16, 2, false}, m_loadingCard), 0, Qt::AlignHCenter);
  loadingColumn->addWidget(legalText(QStringLiteral("Loading ") + title + QChar(0x2026), VornTypography::system11,
                                     Palette::textTertiary(), m_loadingCard),
                           0, Qt::AlignHCenter);

  m_failureView = new QWidget(area);
  m_failureView->setObjectName(QStringLiteral("legal-document-failure"));
  auto* failureColumn = new QVBoxLayout(m_failureView);
  failureColumn->setContentsMargins(20, 20, 20, 20);
  failureColumn->setSpacing(12);
  failureColumn->addWidget(
      new LegalSymbol(QStringLiteral("exclamationmark.triangle"), 16, Palette::textTertiary(), 22, m_failureView), 0,
      Qt::AlignHCenter);
  failureColumn->addWidget(legalText(QStringLiteral("Could not load this document"), VornTypography::system13Semibold,
                                     Palette::textPrimary(), m_failureView),
                           0, Qt::AlignHCenter);
  failureColumn->addWidget(legalText(QStringLiteral("Check your connection and try again."), VornTypography::system12,
                                     Palette::textSecondary(), m_failureView),
                           0, Qt::AlignHCenter);
  ActionButtonOptions retry;
  retry.title = QStringLiteral("Try again");
  retry.role = ActionButtonRole::secondary;
  retry.systemImage = QStringLiteral("arrow.clockwise");
  retry.size = ActionButtonSize::compact;
  retry.accessibilityIdentifier = QStringLiteral("legal-document-retry");
  retry.action = [self] {
    if (self) self->m_content->retry();
  };
  failureColumn->addWidget(new ActionButton(std::move(retry), m_failureView), 0, Qt::AlignHCenter);
  // Without this entry place() would stretch both views over the whole area instead of centring
  // them.
  area->centred = {m_loadingCard, m_failureView};
  // The area alone has a stretch factor, so it takes the height that the header and divider leave.
  column->addWidget(area, 1);
  // Not kept in a variable: the panel owns it, and the tracker finds it among the panel's
  // children.
  new LegalPanelOutline(m_panel);

  EscapeKeyMonitor::attach(this, dismiss);
  // The page may outlive the viewer, as others can share it. With `this` as context, these
  // connections end when the viewer is destroyed.
  connect(m_content.get(), &LegalDocumentPage::isReadyChanged, this, [this] { refresh(); });
  connect(m_content.get(), &LegalDocumentPage::loadFailedChanged, this, [this] { refresh(); });
  connect(m_content.get(), &LegalDocumentPage::contentChanged, this, [this] { showContent(); });
  // The page may have finished loading before the viewer opened, in which case no signal will
  // come. Both steps therefore run once by hand, the text before the visibility.
  showContent();
  refresh();
}

LegalDocumentViewer::~LegalDocumentViewer() = default;

// Uses the same rule as refresh(): if both flags are set, the failure wins and the result is 0.
double LegalDocumentViewer::webContentOpacity() const {
  return m_content->isReady() && !m_content->loadFailed() ? 1.0 : 0.0;
}

void LegalDocumentViewer::performAccessibilityAction(const QString& name) {
  if (name == QLatin1String("Escape") && m_onDismiss) m_onDismiss();
}

void LegalDocumentViewer::showContent() {
  // The base address is set first, so the new HTML is never parsed against the previous page's
  // address.
  m_browser->document()->setBaseUrl(m_content->contentURL());
  m_browser->setHtml(m_content->html());
}

// Exactly one of the three views shows after this. With neither flag set it is the loading card,
// even for a page that has not started loading. When a retry lowers the failed flag, that signal
// alone swaps the failure view for the card.
void LegalDocumentViewer::refresh() {
  const bool ready = m_content->isReady() && !m_content->loadFailed();
  const bool failed = m_content->loadFailed();
  // Until its load ends the document stays invisible, whatever part of it has already arrived.
  m_browser->setVisible(ready);
  m_loadingCard->setVisible(!ready && !failed);
  m_failureView->setVisible(failed);
  // A change of flag brings no resize of the area, so the centred views are placed again here from
  // their current size hints. The browser's parent is the LegalContentArea it was created in,
  // which makes the cast valid.
  static_cast<LegalContentArea*>(m_browser->parentWidget())->place();
}

}  // namespace vorn::VornFoundation
