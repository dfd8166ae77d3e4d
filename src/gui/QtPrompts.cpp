#include "QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QMessageBox>
#include <QStandardPaths>

#include "Translations.h"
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

// The extension of the filter's first pattern: "html" for "Web page (*.html)".
QString filterSuffix(const QString& filter) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.([A-Za-z0-9]+)")).match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

QWidget* QtPrompts::dialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (m_owner && m_owner->isVisible()) return m_owner;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return m_owner;
}

MsgAnswer QtPrompts::messageBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(toIcon(icon), trMessage(title), trMessage(text), QMessageBox::NoButton, dialogParent());
    // Messages carry page titles and addresses: never markup.
    box.setTextFormat(Qt::PlainText);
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
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(trMessage(title));
    dialog.setLabelText(trMessage(prompt));
    dialog.setTextValue(toQString(defaultText));
    // The prompt may name a page: never markup.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue().toStdString() : std::string();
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
    const QString suffix = filterSuffix(toQString(filter));
    QFileDialog dialog(dialogParent(), trMessage(title), start, trMessage(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets the format's, and the dialog asks before it replaces
    // a file of that name.
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) return std::nullopt;
    // A dialog of the desktop may hand the name back as typed: the extension is added here, and the
    // person is asked before a file of that name is replaced.
    if (!suffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        path += "." + suffix;
        if (QFileInfo::exists(path)) {
            QMessageBox ask(QMessageBox::Question, trMessage(title),
                            tr("%1 already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
                            QMessageBox::Yes | QMessageBox::No, dialogParent());
            ask.setTextFormat(Qt::PlainText);
            if (ask.exec() != QMessageBox::Yes) return std::nullopt;
        }
    }
    return path.toStdString();
}

}  // namespace tessaly
