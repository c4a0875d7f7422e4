#pragma once

#include <QString>

#include <ostream>

// Readable failure messages for Qt text in this area's tests.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
