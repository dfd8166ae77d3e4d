#include "desktop/QtProcessStarter.h"

#include <QProcess>
#include <QStringList>

namespace tessaly {

bool QtProcessStarter::startDetached(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args);
}

}  // namespace tessaly
