#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vorn::test {

struct CapturedLine {
  QtMsgType type;
  QString category;
  QString text;
};

// Every line written while it lives, with its level and category. One at a time: Qt's message handler is global.
class LogCapture {
 public:
  LogCapture() {
    s_lines.clear();
    s_texts.clear();
    m_previous = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(m_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const QList<CapturedLine>& lines() const { return s_lines; }
  // The texts written to one category, in order.
  QStringList texts(const QString& category) const {
    QStringList found;
    for (const CapturedLine& line : s_lines) {
      if (line.category == category) found.append(line.text);
    }
    return found;
  }
  // Every text written, in order, whatever its category.
  const QStringList& messages() const { return s_texts; }
  bool contains(const QString& text) const { return s_texts.contains(text); }
  void clear() {
    s_lines.clear();
    s_texts.clear();
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    s_lines.append({type, QString::fromUtf8(context.category), text});
    s_texts.append(text);
  }
  static inline QList<CapturedLine> s_lines;
  static inline QStringList s_texts;
  QtMessageHandler m_previous = nullptr;
};

}  // namespace vorn::test
