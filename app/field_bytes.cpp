#include "app/field_bytes.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <array>
#include <bit>
#include <cerrno>

namespace posbench::app {

namespace {

// iconv's name for QString's UTF-16 in this machine's byte order.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool isUtf8(const std::string& charset) {
  return strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "UTF8") == 0;
}

bool isLineBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Writes a field's text as bytes of one charset, every line break as CR LF.
// The text comes in runs (a whole field, or a document block by block); the
// output is reserved once for the worst case, which costs address space only,
// so a large paste is neither copied nor regrown on the way.
class ByteWriter {
 public:
  ByteWriter(const std::string& charset, qsizetype units, qsizetype breaks) {
    // A charset iconv does not know is written as UTF-8.
    bool utf8 = isUtf8(charset);
    if (!utf8) m_iconv = iconv_open(charset.c_str(), kUtf16);
    if (m_iconv == kNoConversion) {
      m_iconv = iconv_open("UTF-8", kUtf16);
      utf8 = true;
    }
    // An 8-bit charset takes a byte a unit, UTF-8 up to three.
    const std::size_t perUnit = utf8 ? 3 : 1;
    m_out.reserve(perUnit * static_cast<std::size_t>(units) + static_cast<std::size_t>(breaks));
  }
  ~ByteWriter() {
    if (m_iconv != kNoConversion) iconv_close(m_iconv);
  }
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  // A run of text that may hold line breaks of any form; CR LF is one.
  void text(QStringView run) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < run.size(); ++i) {
      const char16_t c = run[i].unicode();
      if (!isLineBreak(c)) continue;
      line(run.sliced(start, i - start));
      if (c == u'\r' && i + 1 < run.size() && run[i + 1] == u'\n') ++i;
      lineBreak();
      start = i + 1;
    }
    line(run.sliced(start));
  }

  void lineBreak() {
    resetShiftState();
    m_out += "\r\n";
  }

  std::string take() {
    resetShiftState();
    return std::move(m_out);
  }

 private:
  // A character the charset cannot hold (or an unpaired surrogate) becomes
  // '?', as the 8-bit code pages write it and as QString::toUtf8 does.
  void line(QStringView run) {
    if (m_iconv == kNoConversion) {
      // Only where the C library lacks its UTF-16 converters.
      m_out += run.toUtf8().toStdString();
      return;
    }
    char* in = const_cast<char*>(reinterpret_cast<const char*>(run.utf16()));
    std::size_t inLeft = static_cast<std::size_t>(run.size()) * sizeof(char16_t);
    std::array<char, 4096> buffer;
    while (inLeft > 0) {
      char* out = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t done = iconv(m_iconv, &in, &inLeft, &out, &outLeft);
      const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
      m_out.append(buffer.data(), buffer.size() - outLeft);
      if (error == EILSEQ || error == EINVAL) {
        m_out += '?';
        const auto* unit = reinterpret_cast<const char16_t*>(in);
        const bool pair =
            inLeft >= 4 && QChar::isHighSurrogate(unit[0]) && QChar::isLowSurrogate(unit[1]);
        const std::size_t skip = pair ? 4 : 2;
        in += skip;
        inLeft -= skip;
      }
    }
  }

  // A stateful charset returns to its initial state before a line break.
  void resetShiftState() {
    if (m_iconv == kNoConversion) return;
    std::array<char, 64> buffer;
    char* out = buffer.data();
    std::size_t outLeft = buffer.size();
    iconv(m_iconv, nullptr, nullptr, &out, &outLeft);
    m_out.append(buffer.data(), buffer.size() - outLeft);
  }

  static inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
  iconv_t m_iconv = kNoConversion;
  std::string m_out;
};

// A charset's bytes as UTF-16; a byte that does not decode shows as U+FFFD.
QString decoded(std::string_view bytes, const std::string& charset) {
  if (isUtf8(charset)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const iconv_t cd = iconv_open(kUtf16, charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  std::array<char16_t, 2048> buffer;
  while (inLeft > 0) {
    char* out = reinterpret_cast<char*>(buffer.data());
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
    const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
    text.append(reinterpret_cast<const QChar*>(buffer.data()),
                static_cast<qsizetype>((sizeof buffer - outLeft) / sizeof(char16_t)));
    if (error == EILSEQ || error == EINVAL) {
      text.append(QChar::ReplacementCharacter);
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return text;
}

qsizetype lineBreaks(QStringView text) {
  qsizetype count = 0;
  for (QChar c : text) count += isLineBreak(c.unicode()) ? 1 : 0;
  return count;
}

}  // namespace

const std::string& userCharset() {
  static const std::string charset = [] {
    // Read from the environment, not from the running program's locale: Qt
    // switches LC_CTYPE to UTF-8 at start-up whatever the user chose.
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
    if (locale == locale_t{}) return std::string("UTF-8");
    std::string name = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    // The C and POSIX locales' ASCII.
    if (name == "ANSI_X3.4-1968") name = "UTF-8";
    return name;
  }();
  return charset;
}

std::string fieldBytes(QStringView text, const std::string& charset) {
  ByteWriter writer(charset, text.size(), lineBreaks(text));
  writer.text(text);
  return writer.take();
}

std::string memoBytes(const QPlainTextEdit& memo) {
  // Block by block, so the document's text is never copied whole; blocks are
  // separated by line breaks and the last one has none after it.
  const QTextDocument& document = *memo.document();
  ByteWriter writer(userCharset(), document.characterCount(), document.blockCount());
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) writer.lineBreak();
    writer.text(block.text());
  }
  return writer.take();
}

QString logText(std::string_view bytes, const std::string& charset) {
  QString text = decoded(bytes, charset);
  // CR LF and a lone CR become the line break a text field takes, in place.
  QChar* chars = text.data();
  qsizetype kept = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (chars[i] == u'\r') {
      chars[kept++] = u'\n';
      if (i + 1 < text.size() && chars[i + 1] == u'\n') ++i;
    } else {
      chars[kept++] = chars[i];
    }
  }
  text.truncate(kept);
  return text;
}

std::vector<std::string_view> logPieces(std::string_view bytes, const std::string& charset,
                                        std::size_t size) {
  const bool utf8 = isUtf8(charset);
  // After a line feed every charset a locale uses is in its initial state
  // (the writer resets it before each line break) and between characters.
  const auto canCut = [&](std::size_t at) {
    if (bytes[at - 1] == '\n') return true;
    const auto byte = static_cast<unsigned char>(bytes[at]);
    return utf8 && (byte & 0xC0) != 0x80 && bytes[at - 1] != '\r';
  };
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (bytes.size() - start > size) {
    std::size_t cut = start + size;
    while (cut < bytes.size() && !canCut(cut)) ++cut;
    pieces.push_back(bytes.substr(start, cut - start));
    start = cut;
  }
  if (start < bytes.size() || pieces.empty()) pieces.push_back(bytes.substr(start));
  return pieces;
}

}  // namespace posbench::app
