#pragma once

#include <QList>
#include <QString>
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
  void clear() { s_lines.clear(); }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    s_lines.append({type, QString::fromUtf8(context.category), text});
  }
  static inline QList<CapturedLine> s_lines;
  QtMessageHandler m_previous = nullptr;
};

}  // namespace vorn::test
