/*
 * Restores any earlier override cursor before setting a new one, so at most one is pushed at a
 * time; only the hourglass pushes the wait cursor, and only in a GUI application.
 */
#include "desktop/QtAppControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include "desktop/GuiApplication.h"

namespace tessaly {

void QtAppControl::setMousePointer(int pointer) {
    if (m_overridden) {
        QGuiApplication::restoreOverrideCursor();
        m_overridden = false;
    }
    if (pointer == vbHourglass && guiApplicationRunning()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_overridden = true;
    }
}

void QtAppControl::endProgram() {
    m_ended = true;
    QCoreApplication::exit(0);
}

}  // namespace tessaly
