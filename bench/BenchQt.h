#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <functional>
#include <optional>
#include <string>

#include "BenchWait.h"
#include "shared/Prompts.h"
#include "shared/ShellOpener.h"

// What the browser benchmarks share: prompts and an opener that never show anything, and a tight
// event pump (no sleep between rounds, so a wait ends as soon as its condition holds and the time
// measured around it is the browser's).

class NoPrompts : public tessaly::Prompts {
public:
    tessaly::MsgAnswer messageBox(const std::string&, const std::string&, tessaly::MsgIcon,
                                  tessaly::MsgButtons) override {
        return tessaly::MsgAnswer::Ok;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

class NoShell : public tessaly::ShellOpener {
public:
    bool open(const std::string&) override { return false; }
};


// A program folder laid out as the package lays it out: the pages' stylesheet and the window's
// icons, copied from `resources` (the source tree's shipped resources) into `folder`.
inline void copyProgramResources(const QString& resources, const QString& folder) {
    QDir().mkpath(folder + "/icons");
    QFile::copy(resources + "/ps.css", folder + "/ps.css");
    for (const QString& name : QDir(resources + "/icons").entryList(QDir::Files))
        QFile::copy(resources + "/icons/" + name, folder + "/icons/" + name);
}
