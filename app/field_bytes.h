#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QPlainTextEdit;

namespace posbench::app {

// The charset of the user's locale (LC_ALL, LC_CTYPE, LANG) as
// nl_langinfo(CODESET) names it, read once. The C and POSIX locales and a
// locale that is not installed give "UTF-8", as Qt itself reads them.
const std::string& userCharset();

// The bytes a test searches: the field's text in `charset` (the user's, unless
// a test asks for another), every line break as one CR LF. Positions count
// these bytes, so a non-ASCII character takes one position in an 8-bit charset
// and several in UTF-8; a character the charset cannot hold becomes '?'. A line
// break may come as CR LF, LF, a lone CR, or the line or paragraph separator a
// text document holds.
std::string fieldBytes(QStringView text, const std::string& charset = userCharset());

// The whole text of a multi-line field as those bytes. Read raw: the field's
// plain-text view would turn a no-break space into a blank.
std::string memoBytes(const QPlainTextEdit& memo);

// A log line's bytes shown as text again, read back through the same charset:
// CR LF (or a lone CR) breaks the line.
QString logText(std::string_view bytes, const std::string& charset = userCharset());

// A log line's bytes cut into pieces of about `size` bytes that read back as
// text each on its own, so a large text is shown without decoding it whole: a
// piece ends after a line feed or, in UTF-8, before a character (not between
// CR and LF).
std::vector<std::string_view> logPieces(std::string_view bytes,
                                        const std::string& charset = userCharset(),
                                        std::size_t size = std::size_t{1} << 20);

}  // namespace posbench::app
