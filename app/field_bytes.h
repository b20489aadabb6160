#pragma once

#include <QString>

class QPlainTextEdit;
#include <string>
#include <string_view>

namespace posbench::app {

// The bytes a test searches: the field's text in the user's 8-bit locale
// encoding, every line break as CR LF. Positions count these bytes, so on a
// UTF-8 system a non-ASCII character takes several positions. A line break may
// come as LF or as the paragraph or line separator a text document holds.
std::string fieldBytes(const QString& text);

// The whole text of a multi-line field as those bytes. Read raw: the field's
// plain-text view would turn a no-break space into a blank.
std::string memoBytes(const QPlainTextEdit& memo);

// A log line's bytes shown as text again: CR LF (or a lone CR) breaks the line.
QString logText(std::string_view bytes);

}  // namespace posbench::app
