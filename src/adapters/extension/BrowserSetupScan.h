#pragma once

#include <QString>
#include <string>

#include "site/StartPage.h"

// What the files of this computer and of the person's home tell about each browser Tessaly works
// with: whether it is installed, whether a host manifest lets it start Tessaly, whether the Tessaly
// extension is there for it. Read for the start page at each request.

namespace tessaly::extension {

struct SetupPlaces {
    QString home;             // the person's home folder
    QString configHome;       // XDG_CONFIG_HOME, normally home/.config
    QString extensionFolder;  // the folder of the extension's builds, or empty
    QString systemRoot;       // prefix of the system-wide paths ("" on a real system)
};

// The places of the running program: the home folder, XDG_CONFIG_HOME and the resource folder's
// extension builds.
SetupPlaces currentSetupPlaces(const QString& resourceFolder);

// The browsers installed on this computer, in the order Chromium, Google Chrome, Brave, Microsoft
// Edge, Vivaldi, Firefox ESR, Firefox.
site::BrowserSetupFacts scanBrowsers(const SetupPlaces& places);

// Writes the person's own host manifest for the browser with `key`, naming the program at
// `programPath`; returns the sentence the start page shows.
std::string linkBrowserForUser(const SetupPlaces& places, const std::string& key, const QString& programPath);

}  // namespace tessaly::extension
