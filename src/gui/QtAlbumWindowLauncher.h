#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "album_store/AlbumWindowLauncher.h"
#include "album_store/AlbumWindowLogic.h"

namespace tessaly {

// Opens the album windows as modal Qt dialogs over the owner window (so they get no taskbar entry
// of their own). Each window is made anew when shown and discarded when it closes.
class QtAlbumWindowLauncher : public AlbumWindowLauncher {
public:
    QtAlbumWindowLauncher(AlbumWindowServices services, QString appPath)
        : m_services(std::move(services)), m_appPath(std::move(appPath)) {}

    // The window the dialogs open over; may be set after construction.
    void setOwner(QWidget* owner) { m_owner = owner; }

    void showSelectWindowModal() override;
    void showAddWindow() override;
    std::string filedAlbum() const override { return m_filedAlbum; }

private:
    void show(AlbumWindowMode mode);

    AlbumWindowServices m_services;
    QString m_appPath;
    QPointer<QWidget> m_owner;
    std::string m_filedAlbum;
};

}  // namespace tessaly
