/*
 * Opens the start window with a temporary home folder and a temporary folder standing for the
 * system's files, where browser executables and Chromium's manifests are written first. It reads
 * the browser table through page scripts, clicks Firefox ESR's button, and then checks the table,
 * the notice, the address and the manifest written under home.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebEngineView>

#include "StartWindow.h"
#include "extension/BrowserLink.h"
#include "support/GuiHelpers.h"
#include "support/ScopedEnv.h"
#include "webengine/PageScript.h"

// The window Tessaly opens with an empty command line, in a home folder of its own with no host
// manifest, on a computer (a folder standing for the system's files) with Debian's Chromium (its
// host manifest and the packaged extension in place), Vivaldi and Firefox ESR: the page has one
// row per browser, and its button writes Firefox ESR's host manifest for the person.

namespace tessaly {
namespace {

// Parent folders are created first. The ASSERT inside this void helper leaves only the helper, not
// the test. Executable files get the owner's execute bits.
void writeFile(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// Folds each row into id|first line of the manifest cell|extension cell and joins the rows with
// ';', so the whole table compares as one string.
QString rows(QWebEngineView* view) {
    return runPageScript(view->page(),
                         "Array.from(document.querySelectorAll('table.browsers tbody tr')).map(r => r.id + '|' + "
                         "r.querySelector('.manifest').innerText.split('\\n')[0] + '|' + "
                         "r.querySelector('.extension').innerText).join(';')")
        .toString();
}

TEST(StartWindowGui, ShowsOneRowPerBrowserAndTakesTheStepForOneFromThePage) {
    QTemporaryDir home;
    QTemporaryDir system;
    // Home and config folders are pointed at the temporary home for the test's scope, so the
    // written manifest lands there.
    test::ScopedEnv homeEnv("HOME", home.path().toStdString());
    test::ScopedEnv configEnv("XDG_CONFIG_HOME", (home.path() + "/.config").toStdString());
    const QString root = system.path();
    writeFile(root + "/usr/bin/chromium", "#!/bin/sh\n", true);
    writeFile(root + "/opt/vivaldi/vivaldi", "#!/bin/sh\n", true);
    writeFile(root + "/usr/lib/firefox-esr/firefox-esr", "#!/bin/sh\n", true);
    writeFile(root + "/etc/chromium/native-messaging-hosts/org.tessaly.tessaly.json",
              extension::hostManifest(extension::NativeLaunch::Family::Chromium, TESSALY_PROGRAM));
    writeFile(root + "/usr/share/chromium/extensions/tessaly/manifest.json", "{}");

    QString error;
    // The temporary root is passed last, so the browsers and manifests written above are the ones
    // found.
    std::unique_ptr<StartWindow> window = StartWindow::open(TESSALY_RESOURCE_DIR, TESSALY_PROGRAM, &error, root);
    ASSERT_TRUE(window) << error.toStdString();
    QWebEngineView* view = window->view();
    // The page fills in asynchronously, so this waits up to 20 seconds for the last row to appear.
    ASSERT_TRUE(test::pumpUntil([&] { return rows(view).contains("browser-firefox-esr"); }, 20000))
        << view->url().toString().toStdString();
    EXPECT_EQ(window->windowTitle(), "Tessaly");
    EXPECT_EQ(rows(view), "browser-chromium|Yes|Installed for every user of this computer;"
                          "browser-vivaldi|No|Not installed;"
                          "browser-firefox-esr|No|Not installed");
    EXPECT_EQ(runPageScript(view->page(), "document.querySelectorAll('a[href=\"Tessaly.html\"]').length").toInt(), 1)
        << "the guide stays reachable";
    EXPECT_TRUE(runPageScript(view->page(), "document.querySelector('#browser-chromium .step').innerText")
                    .toString()
                    .contains("puzzle-piece"));

    const QString manifest = home.path() + "/.mozilla/native-messaging-hosts/org.tessaly.tessaly.json";
    ASSERT_FALSE(QFile::exists(manifest));
    // The comma expression clicks and then yields true, so the script's result shows that the
    // click ran.
    ASSERT_TRUE(runPageScript(view->page(), "(document.querySelector('#browser-firefox-esr form button').click(), true)")
                    .toBool());
    ASSERT_TRUE(test::pumpUntil([&] { return rows(view).contains("browser-firefox-esr|Yes"); }, 20000))
        << rows(view).toStdString();
    EXPECT_EQ(rows(view), "browser-chromium|Yes|Installed for every user of this computer;"
                          "browser-vivaldi|No|Not installed;"
                          "browser-firefox-esr|Yes|Not installed");
    // After the form is answered, the view must be back at the start address.
    EXPECT_EQ(view->url(), window->startAddress()) << "the form's answer sends the window back to the page";
    const QString notice = runPageScript(view->page(), "document.getElementById('notice').innerText").toString();
    EXPECT_TRUE(notice.startsWith("Firefox ESR can now start Tessaly")) << notice.toStdString();
    EXPECT_TRUE(runPageScript(view->page(), "document.querySelector('#browser-firefox-esr .step').innerText")
                    .toString()
                    .contains("xpinstall.signatures.required"));
    QFile written(manifest);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("tessaly@tessaly.org")) << text.toStdString();
    EXPECT_TRUE(text.contains(TESSALY_PROGRAM)) << text.toStdString();
    // Only Firefox ESR's link is written; no Vivaldi configuration folder may appear.
    EXPECT_FALSE(QFile::exists(home.path() + "/.config/vivaldi")) << "only the chosen browser was linked";

    test::pumpFor(300);
    window->grab().save(test::screenshotPath("start-window"));
}

}  // namespace
}  // namespace tessaly
