#include "QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tessaly {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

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

MsgAnswer QtPrompts::messageBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(toIcon(icon), q(title), q(text), QMessageBox::NoButton, QApplication::activeWindow());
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
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), q(title), q(prompt), QLineEdit::Normal, q(defaultText), &ok);
    return ok ? answer.toStdString() : std::string();
}

std::optional<std::string> QtPrompts::saveFileName(const std::string& title, const std::string& suggestedName,
                                                   const std::string& filter) {
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), q(title), q(suggestedName), q(filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace tessaly
