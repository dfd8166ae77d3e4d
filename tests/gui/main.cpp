#include <QApplication>
#include <gtest/gtest.h>

#include "support/PrivateRuntimeFolder.h"
#include "webengine/BrowserPictures.h"

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --disable-component-update");
    tessaly::test::PrivateRuntimeFolder runtimeFolder;
    tessaly::registerBrowserPictureScheme();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
