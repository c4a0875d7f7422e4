/*
 * Swaps in a Qt message handler for the lifetime of an object and gathers the messages in one list
 * shared by the whole class.
 */
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace vorn::test {

// Collects the log lines written while it lives, with their category, instead of printing them.
class LogCapture {
 public:
  struct Line {
    QString category;
    QtMsgType type;
    QString text;
  };

  LogCapture() {
    // The list outlives each capture, so lines from an earlier one are dropped first.
    lines().clear();
    // Qt takes a plain function pointer here, so the lambda cannot capture the object and has to
    // reach the list through a static function.
    m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      lines().append({QString::fromUtf8(context.category ? context.category : ""), type, text});
    });
  }
  // Nested captures must end in reverse order for the right handler to come back.
  ~LogCapture() { qInstallMessageHandler(m_previous); }
  // A copy would put the previous handler back a second time.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QList<Line> inCategory(const QString& category) const {
    QList<Line> result;
    for (const Line& line : lines()) {
      if (line.category == category) result.append(line);
    }
    return result;
  }

 private:
  static QList<Line>& lines() {
    static QList<Line> collected;
    return collected;
  }
  QtMessageHandler m_previous = nullptr;
};

}  // namespace vorn::test
