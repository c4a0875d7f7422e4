#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace vorn::test {

// Sets an environment variable for the life of the object and puts the old value (or its absence) back; tests
// point HOME and the XDG folders at temporary folders with it.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const QString& value)
      : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
    qputenv(name, value.toUtf8());
  }
  ~ScopedEnvironmentVariable() {
    if (m_had) {
      qputenv(m_name, m_old);
    } else {
      qunsetenv(m_name);
    }
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* m_name;
  bool m_had;
  QByteArray m_old;
};

}  // namespace vorn::test
