#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace vorn {

// The short name under which this computer is known to the back end: the authentication exchanges and the token
// renewal send it as "X-Device-Label", the account's session list shows it, cloud sync and project forking use it
// as this device's name.
//
// A label is never empty, holds no control or format characters, does not begin with white space and is at most 100
// characters long, counted as grapheme clusters (an emoji is one). The default one is "Vorn Studio (<computer
// name>)", with "Computer" for a missing or blank name and "Vorn Studio" when nothing survives sanitising.

inline constexpr qsizetype kDeviceLabelMaxCharacters = 100;

// Drops every Cc and Cf scalar, trims white space and newlines from both ends, then keeps the first 100 grapheme
// clusters (so a cut label may end in white space). No input, or nothing left, gives no label. Every sender applies
// it to what it is about to send and leaves the header out when it gives none. Pure; any thread.
std::optional<QString> sanitizeDeviceLabel(const std::optional<QString>& label);

// The default label for a computer name as the system gave it (none when it gave none).
QString deviceLabelForComputerName(const std::optional<QString>& computerName);

// The PRETTY_HOSTNAME assignment of machine-info text (shell-like KEY=VALUE lines, the value optionally quoted);
// none when it has none.
std::optional<QString> prettyHostName(const QByteArray& machineInfo);

// The computer's name as a person set it: the pretty host name of /etc/machine-info when it is not blank, else the
// host name; none when both are empty. Reads a file: never on the main thread.
std::optional<QString> systemComputerName();

// One default label, computed once: the first reader starts the computation on the thread pool, and every reader,
// the first included, gets the same future and so the same string. The name is looked up once for the life of the
// source; a later rename counts from the next launch. Any thread.
class DeviceLabelSource {
 public:
  using ComputerNameLookup = std::function<std::optional<QString>()>;

  explicit DeviceLabelSource(ComputerNameLookup lookup = &systemComputerName);

  QFuture<QString> label();

 private:
  ComputerNameLookup m_lookup;
  std::once_flag m_started;
  QFuture<QString> m_label;
};

// This process's default label (co_await it, or read it off the main thread).
QFuture<QString> defaultDeviceLabel();

}  // namespace vorn
