/*
 * Decodes the address from UTF-8 into a QUrl and passes it to Qt's desktop services.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace posbench::platform {

void openUrl(std::string_view address) {
  const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
  QDesktopServices::openUrl(url);
}

}  // namespace posbench::platform
