#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

namespace tessaly {

// True when the program runs a GUI application (a window may be shown, the pointer changed).
// The program's paths without a window (--list-pages, the benchmarks of the browser links) run a
// plain QCoreApplication, in which qGuiApp is a cast of that object and every pointer call
// crashes, so the type is checked here.
inline bool guiApplicationRunning() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace tessaly
