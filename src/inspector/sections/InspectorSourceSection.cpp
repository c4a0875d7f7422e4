/*
 * Picks a readable name for the media behind a clip and shows it in a small block under a SOURCE
 * heading. InspectorSourceIdentity::make weighs the clip, its asset and what is known of a
 * generated source card, and yields a name, a symbol and a generated flag, or nothing when no
 * usable name is found. The section is then built from that finished identity and keeps it without
 * a setter, so a changed source needs a new section. Two private widgets paint the row and the
 * capsule, while the text for assistive tools is composed separately by accessibilityValue().
 */
#include "inspector/sections/InspectorSourceSection.h"

#include "design/foundation/VornIcon.h"
#include "design/surfaces/PropSectionViews.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {

constexpr VornTypography::Role kSourceNameRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::medium,
    VornTypography::TextStyle::caption, false, false};
constexpr VornTypography::Role kSourceTagRole{
    VornTypography::Family::system,      9,     VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption2, false, false};

// Tests the UTF-16 code unit against six ranges: the ASCII digits and letters first, then the
// full-width forms of 0-9, A-F and a-f.
bool isHexDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || (u >= 0xFF10 && u <= 0xFF19) ||
         (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
}

QString sourceSymbol(const std::optional<CardKind>& kind) {
  if (!kind) return QStringLiteral("doc");
  switch (*kind) {
    case CardKind::video:
      return QStringLiteral("film");
    case CardKind::image:
      return QStringLiteral("photo");
    case CardKind::audio:
      return QStringLiteral("waveform");
    case CardKind::music:
      return QStringLiteral("music.note");
    case CardKind::text:
      return QStringLiteral("textformat");
    case CardKind::stickyNote:
      return QStringLiteral("note.text");
  }
  // Also the answer for a stored value that matches none of the cases above.
  return QStringLiteral("doc");
}

QString sourceKindWord(const std::optional<CardKind>& kind) {
  if (!kind) return QStringLiteral("media");
  switch (*kind) {
    case CardKind::video:
      return QStringLiteral("video");
    case CardKind::image:
      return QStringLiteral("image");
    case CardKind::audio:
      return QStringLiteral("audio");
    case CardKind::music:
      return QStringLiteral("music");
    case CardKind::text:
      return QStringLiteral("text");
    // A sticky note shares the word for an unknown kind, so a generated one without a label reads
    // "Generated media".
    case CardKind::stickyNote:
      return QStringLiteral("media");
  }
  return QStringLiteral("media");
}

// The kind symbol, then the name truncated in the middle.
class SourceNameRow : public QWidget {
 public:
  SourceNameRow(QString symbol, QString name, QWidget* parent)
      : QWidget(parent), m_symbol(std::move(symbol)), m_name(std::move(name)) {
    setMinimumHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {120, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VornIcon(m_symbol, 10, Palette::textTertiary()).paint(painter, QPointF(8, height() / 2.0));
    const QFont font = kSourceNameRole.font();
    painter.setFont(font);
    painter.setPen(Palette::textPrimary());
    const double left = 16 + 8;
    // The text starts 24 px in, past a 16 px symbol column and an 8 px gap, so a row 200 px wide
    // leaves 176 px for the name. The clamp stops a row narrower than 24 px from asking for a
    // negative width.
    const QString shown = QFontMetricsF(font).elidedText(m_name, Qt::ElideMiddle, std::max(0, width() - 24));
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }

 private:
  QString m_symbol;
  QString m_name;
};

// The "Generated" capsule.
class GeneratedSourceTag : public QWidget {
 public:
  explicit GeneratedSourceTag(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inspector-selection-source-generated"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF metrics(kSourceTagRole.font());
    setFixedSize(QSizeF(metrics.horizontalAdvance(text()) + 16, metrics.height() + 4).toSize());
  }
  // Shared by the constructor, which measures it, and paintEvent, which draws it, so the fixed
  // size fits the drawn word.
  static QString text() { return QStringLiteral("Generated"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Palette::tintViolet(), 0.14));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setFont(kSourceTagRole.font());
    painter.setPen(Palette::tintViolet());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
  }
};

}  // namespace

bool InspectorSourceIdentity::looksLikeIdentifier(const QString& name) {
  // QUuid::fromString also parses the 38-character braced form, so the length test admits only the
  // plain 36-character one. A braced UUID fails the digit test below as well, because its braces
  // remain.
  if (!QUuid::fromString(name).isNull() && name.size() == 36) return true;
  QString digits = name;
  digits.remove(QLatin1Char('-'));
  // Short hexadecimal words stay usable as names: "deadbeef" has 8 digits and is kept, while a
  // 32-digit hash is treated as an identifier.
  if (digits.size() < 24) return false;
  return std::all_of(digits.begin(), digits.end(), isHexDigit);
}

std::optional<InspectorSourceIdentity> InspectorSourceIdentity::make(
    const Clip& clip, const std::optional<Asset>& asset, bool sourceIsGenerated,
    const std::optional<std::optional<QString>>& sourceLabel) {
  if (clip.kind != ClipKind::media || !asset) return std::nullopt;
  std::optional<QString> name;
  const QString assetName = asset->name.trimmed();
  if (!assetName.isEmpty() && !looksLikeIdentifier(assetName)) name = assetName;
  // The outer optional must be tested before the inner one is read. With a UUID as asset name, a
  // label of "Sunset" gives "Sunset"; an empty inner value on a video clip falls through to
  // "Generated video".
  if (!name && sourceLabel && *sourceLabel && !(*sourceLabel)->trimmed().isEmpty()) name = (*sourceLabel)->trimmed();
  if (!name && sourceLabel && sourceIsGenerated) name = QStringLiteral("Generated ") + sourceKindWord(clip.mediaKind);
  if (!name) return std::nullopt;
  return InspectorSourceIdentity{*name, sourceSymbol(clip.mediaKind), sourceIsGenerated && sourceLabel.has_value()};
}

InspectorSourceSection::InspectorSourceSection(InspectorSourceIdentity source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  stack->addWidget(new PropSectionHeader(QStringLiteral("SOURCE"), this));
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("inspector-selection-source"));
  row->setAccessibleName(QStringLiteral("Source"));
  row->setProperty("accessibilityValue", accessibilityValue());
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 8, 0);
  line->setSpacing(8);
  line->addWidget(new SourceNameRow(m_source.systemImage, m_source.name, row), 1);
  if (m_source.isGenerated) {
    m_tag = new GeneratedSourceTag(row);
    line->addWidget(m_tag);
  }
  stack->addWidget(row);
}

QString InspectorSourceSection::accessibilityValue() const {
  return m_source.name + (m_source.isGenerated ? QStringLiteral(", generated") : QString());
}

}  // namespace vorn
