#include "desktop/DesktopShellOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "logging/Logging.h"

namespace tessaly {

bool DesktopShellOpener::open(const std::string& target) {
    const QString text = QString::fromStdString(target);
    if (text.trimmed().isEmpty()) return false;
    QUrl url = QUrl(text, QUrl::TolerantMode);
    // A plain path (or a Windows-style drive path) is a file; an address with a scheme is opened as is.
    if (url.scheme().size() <= 1 || QFileInfo::exists(text)) url = QUrl::fromLocalFile(text);
    const bool opened = QDesktopServices::openUrl(url);
    qCDebug(lcDesktop) << "open" << url.toString() << (opened ? "started" : "failed");
    return opened;
}

}  // namespace tessaly
