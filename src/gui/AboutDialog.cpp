/*
 * Lays out the About dialog in a grid over a tiled background picture and passes both buttons'
 * clicks to the frmAbout logic. The constructor registers the dialog as that logic's view, and the
 * destructor unregisters it. The logic closes the dialog through closeView, which accepts it.
 * Escape and the close box go through reject, which clicks OK, so every way out takes OK's path.
 * addLabel gives each text a fixed font and colour, and a local EtchedLine draws the separator.
 */
#include "AboutDialog.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaly {
namespace {

// The client area as designed (5730 x 3555 twips): the dialog's least first size.
constexpr QSize kDesignedClient(382, 237);
// The picture's designed square (735 twips).
constexpr int kImageSide = 49;
// The colours stay fixed because the texts lie on the light picture whatever the palette is.
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kEtchGrey(0x80, 0x80, 0x80);

// The etched separator: a grey line with a white line two pixels wide just below it.
class EtchedLine : public QWidget {
public:
    explicit EtchedLine(QWidget* parent) : QWidget(parent) {
        setObjectName("Line1");
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The fixed height of 3 holds the grey row 0 and the white rows 1 and 2. The white starts
        // one pixel in, so the grey shows alone at the left end.
        painter.fillRect(QRect(1, 1, width() - 1, 2), Qt::white);
        painter.fillRect(QRect(0, 0, width(), 1), kEtchGrey);
    }
};

}  // namespace

// Qt tries these families in order and falls back to its default font when neither is installed.
const QStringList AboutDialog::kFontFamilies = {"Liberation Sans", "DejaVu Sans"};

// `logic` is held by reference and called again from the destructor, so it must outlive the
// dialog.
AboutDialog::AboutDialog(frmAbout& logic, const QString& appPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_logic(logic),
      m_background(appPath + "/icons/background.png") {
    setObjectName("frmAbout");
    setWindowTitle(tr("About Ombrel"));
    QIcon icon;
    icon.addFile(appPath + "/icons/tessaly-16.png", QSize(16, 16));
    icon.addFile(appPath + "/icons/tessaly-32.png", QSize(32, 32));
    icon.addFile(appPath + "/icons/tessaly-64.png", QSize(64, 64));
    setWindowIcon(icon);
    setSizeGripEnabled(false);

    // The picture, 74 x 65, scaled into its square.
    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setFixedSize(kImageSide, kImageSide);
    image->setPixmap(QPixmap(appPath + "/icons/about.png"));
    // The picture is stretched to fill the whole 49 x 49 square, so its own proportions are not
    // kept.
    image->setScaledContents(true);
    image->setAccessibleName(tr("Ombrel"));

    QLabel* title = addLabel("lblTitle", tr("Ombrel"), 12, true, kBlue);
    QLabel* version = addLabel("lblVersion", tr("Version 1.0"), 9.75, false, kBlue);
    QLabel* description = addLabel("lblDescription", tr(kAboutDescription), 9.75, false, kBlue);
    QLabel* disclaimer = addLabel("lblDisclaimer", tr(kAboutDisclaimer), 8, false, Qt::black);

    m_cmdOK = new QPushButton(tr("OK"), this);
    m_cmdOK->setObjectName("cmdOK");
    m_cmdOK->setDefault(true);
    m_cmdOK->setAccessibleDescription(tr("Close this window."));
    m_cmdSysInfo = new QPushButton(tr("&System Info..."), this);
    m_cmdSysInfo->setObjectName("cmdSysInfo");
    m_cmdSysInfo->setAccessibleDescription(tr("Start the system information program."));
    for (QPushButton* b : {m_cmdOK, m_cmdSysInfo}) b->setMinimumSize(84, 23);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 14, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Rows 0 to 2 put the picture beside the three texts, and row 3 is the separator across all
    // three columns. Rows 4 and 5 put the disclaimer beside OK and System Info, which are stacked
    // in column 2.
    grid->addWidget(image, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1, 1, 2);
    grid->addWidget(version, 1, 1, 1, 2);
    grid->addWidget(description, 2, 1, 1, 2);
    grid->addWidget(new EtchedLine(this), 3, 0, 1, 3);
    grid->addWidget(disclaimer, 4, 0, 2, 2);
    grid->addWidget(m_cmdOK, 4, 2, Qt::AlignTop);
    grid->addWidget(m_cmdSysInfo, 5, 2, Qt::AlignTop);
    // Extra width goes to the text column, and extra height goes below the description and below
    // System Info. SetMinimumSize keeps the dialog from shrinking below what the layout needs.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(5, 1);
    grid->setSizeConstraint(QLayout::SetMinimumSize);

    // Tab goes as the eye reads.
    QWidget::setTabOrder(m_cmdOK, m_cmdSysInfo);

    connect(m_cmdOK, &QPushButton::clicked, this, [this] { m_logic.cmdOK_Click(); });
    connect(m_cmdSysInfo, &QPushButton::clicked, this, [this] { m_logic.cmdSysInfo_Click(); });
    m_logic.attachView(this);

    // The designed size, or more where the texts need it.
    const QSize needed = sizeHint();
    // With a size hint 350 wide, the width is 382 and the height is heightForWidth(382) if that is
    // above 237, else 237; a -1 from heightForWidth also leaves 237. A hint 420 wide gives a width
    // of 420, with the height the wrapped texts need at that width.
    resize(kDesignedClient.width() > needed.width() ? kDesignedClient.width() : needed.width(),
           std::max(kDesignedClient.height(), heightForWidth(std::max(kDesignedClient.width(), needed.width()))));
}

// Detaching here keeps the logic from calling a view that has been destroyed.
AboutDialog::~AboutDialog() { m_logic.attachView(nullptr); }

QLabel* AboutDialog::addLabel(const char* name, const QString& text, double pointSize, bool bold, QColor colour) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    // Plain text keeps translated strings from being read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font;
    font.setFamilies(kFontFamilies);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    // The texts lie on the light background picture in any palette: their colours are fixed.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

void AboutDialog::closeView() { done(QDialog::Accepted); }

// Escape and the close box go through OK's clicked signal, so the logic's cmdOK_Click decides how
// the dialog closes instead of QDialog's own rejection.
void AboutDialog::reject() { m_cmdOK->click(); }

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill shows wherever the picture leaves gaps, and it is the only background when the
    // picture file could not be loaded, which leaves the pixmap null.
    painter.fillRect(rect(), QColor(0xFF, 0xE3, 0xF8));
    if (!m_background.isNull()) painter.drawTiledPixmap(rect(), m_background);
}

}  // namespace tessaly
