#include "QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include "desktop/QtText.h"

namespace tessaly {
namespace {

QMessageBox::Icon toIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Exclamation: return QMessageBox::Warning;
        case MsgIcon::Information: return QMessageBox::Information;
        case MsgIcon::Critical: return QMessageBox::Critical;
        case MsgIcon::Question: return QMessageBox::Question;
        case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QWidget* QtPrompts::dialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (m_owner && m_owner->isVisible()) return m_owner;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return m_owner;
}

MsgAnswer QtPrompts::messageBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(toIcon(icon), toQString(title), toQString(text), QMessageBox::NoButton, dialogParent());
    switch (buttons) {
        case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    }
    switch (box.exec()) {
        case QMessageBox::Ok: return MsgAnswer::Ok;
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        default: return MsgAnswer::Cancel;
    }
}

std::string QtPrompts::inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(dialogParent(), toQString(title), toQString(prompt), QLineEdit::Normal,
                                                 toQString(defaultText), &ok);
    return ok ? answer.toStdString() : std::string();
}

std::optional<std::string> QtPrompts::saveFileName(const std::string& title, const std::string& suggestedName,
                                                   const std::string& filter) {
    // A bare file name starts in the downloads folder (XDG), else in the home folder.
    QString start = toQString(suggestedName);
    if (QFileInfo(start).isRelative()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (folder.isEmpty()) folder = QDir::homePath();
        start = QDir(folder).filePath(start);
    }
    const QString path = QFileDialog::getSaveFileName(dialogParent(), toQString(title), start, toQString(filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace tessaly
