#include "storage/StorageError.h"

namespace vorn {

StorageError::StorageError(QString description)
    : m_description(std::move(description)), m_what(m_description.toUtf8()) {}

FileError::FileError(int code, QString description, int errnoValue)
    : StorageError(std::move(description)), m_code(code), m_errno(errnoValue) {}

}  // namespace vorn
