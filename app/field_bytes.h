#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace posbench::app {

// The bytes a test searches: the field's text in the user's 8-bit locale
// encoding, every line break as CR LF. Positions count these bytes, so on a
// UTF-8 system a non-ASCII character takes several positions.
std::string fieldBytes(const QString& text);

// A log line's bytes shown as text again: CR LF (or a lone CR) breaks the line.
QString logText(std::string_view bytes);

}  // namespace posbench::app
