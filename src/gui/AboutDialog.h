#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "preview_window/frmAbout.h"

namespace tessaly {

// The About window: the product's title, version, description and legal notice over the preview
// window's background picture, an etched separator, OK (default and cancel button: Enter and
// Escape press it) and "System Info...", laid out so that any font fits. Every event goes to
// frmAbout.
class AboutDialog : public QDialog, public AboutView {
    Q_OBJECT
public:
    // MS Sans Serif, the design font, is not on Linux desktops; Liberation Sans (the metrics of
    // Arial) is the nearest sans font that ships with the program's packages, DejaVu Sans the
    // fallback.
    static const QStringList kFontFamilies;

    // `appPath` names the folder with the window's pictures.
    AboutDialog(frmAbout& logic, const QString& appPath, QWidget* parent = nullptr);
    ~AboutDialog() override;

    void closeView() override;

    // Escape (and the close box) press the cancel button, OK.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* addLabel(const char* name, const QString& text, double pointSize, bool bold, QColor colour);

    frmAbout& m_logic;
    QPixmap m_background;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdSysInfo = nullptr;
};

}  // namespace tessaly
