#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace tessaly::test {

// Each test program gets a runtime folder of its own (XDG_RUNTIME_DIR, 0700), which the programs
// it starts inherit: a Tessaly started by one test never hands its start to the window of another
// test (or of a second run of the suite) that shows the same page.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder() {
        if (m_folder.isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }

private:
    QTemporaryDir m_folder;
};

}  // namespace tessaly::test
