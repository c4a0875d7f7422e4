#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vorn {

// The toolbar tools that explain themselves in a small card while the pointer rests on their button. The
// toolbar keys its button frames and the shown card by it.
enum class TimelineToolGuide { blade, snap, addText, recordVoiceOver, generateCaptions };

namespace TimelineToolGuides {
const QList<TimelineToolGuide>& all();
QString rawValue(TimelineToolGuide guide);
// None for any text other than the five raw values.
std::optional<TimelineToolGuide> fromRawValue(const QString& raw);
QString title(TimelineToolGuide guide);
QString systemImage(TimelineToolGuide guide);
QString accessibilityIdentifier(TimelineToolGuide guide);
QStringList lines(TimelineToolGuide guide);
}  // namespace TimelineToolGuides

inline size_t qHash(TimelineToolGuide guide, size_t seed = 0) { return ::qHash(static_cast<int>(guide), seed); }

// The content of a tool guide card: the tool's icon and title over its lines, which wrap to the width the card
// gives and grow the card's height instead of being cut. Screen readers read it as one element labelled with the
// title. The toolbar draws the card's surface around it.
class TimelineToolGuidePopup final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInset = 12;

  explicit TimelineToolGuidePopup(TimelineToolGuide guide, QWidget* parent = nullptr);
  TimelineToolGuide guide() const { return m_guide; }

 private:
  TimelineToolGuide m_guide;
};

}  // namespace vorn
