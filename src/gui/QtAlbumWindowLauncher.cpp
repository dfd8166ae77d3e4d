#include "QtAlbumWindowLauncher.h"

#include "AlbumWindow.h"

namespace tessaly {

void QtAlbumWindowLauncher::show(AlbumWindowMode mode) {
    AlbumWindow window(mode, m_services, m_appPath, m_owner);
    window.load();
    window.exec();
    if (mode == AlbumWindowMode::Add) m_filedAlbum = window.logic().filedAlbum();
}

void QtAlbumWindowLauncher::showSelectWindowModal() { show(AlbumWindowMode::Select); }

// The add window is modal too: while it is open the page it files cannot change under it.
void QtAlbumWindowLauncher::showAddWindow() { show(AlbumWindowMode::Add); }

}  // namespace tessaly
