/*
 * Converts the UTF-8 program path and arguments to Qt strings, starts the program detached and
 * logs whether it started; an empty program path is refused without trying.
 */
#include "desktop/QtProcessStarter.h"

#include <QProcess>
#include <QStringList>

#include "logging/Logging.h"

namespace tessaly {

bool QtProcessStarter::startDetached(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    const bool started = QProcess::startDetached(QString::fromStdString(program), args);
    qCDebug(lcDesktop) << "start" << QString::fromStdString(program) << args << (started ? "started" : "failed");
    return started;
}

}  // namespace tessaly
