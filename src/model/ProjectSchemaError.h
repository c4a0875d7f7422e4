#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace vorn {

// A project document declares a schema version newer than this build reads. Nothing of such a document
// is kept.
class ProjectSchemaError : public std::exception {
 public:
  ProjectSchemaError(qint64 found, qint64 supported) : m_found(found), m_supported(supported) {}

  qint64 found() const { return m_found; }
  qint64 supported() const { return m_supported; }

  // The same text whatever the numbers.
  static QString description() {
    return QStringLiteral("This project was saved by a newer version of Vorn Studio. Update Vorn Studio to open it.");
  }
  const char* what() const noexcept override {
    return "This project was saved by a newer version of Vorn Studio. Update Vorn Studio to open it.";
  }

  friend bool operator==(const ProjectSchemaError& a, const ProjectSchemaError& b) {
    return a.m_found == b.m_found && a.m_supported == b.m_supported;
  }

 private:
  qint64 m_found;
  qint64 m_supported;
};

}  // namespace vorn
