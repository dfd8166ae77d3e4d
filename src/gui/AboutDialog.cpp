#include "AboutDialog.h"

#include <QPainter>

#include "Twips.h"

namespace tessaly {
namespace {

constexpr int kClientWidthTwips = 5730;
constexpr int kClientHeightTwips = 3555;
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kEtchGrey(0x80, 0x80, 0x80);

}  // namespace

const QStringList AboutDialog::kFontFamilies = {"Liberation Sans", "DejaVu Sans"};

AboutDialog::AboutDialog(frmAbout& logic, const QString& appPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_logic(logic),
      m_background(appPath + "/icons/background.png") {
    setObjectName("frmAbout");
    setWindowTitle(kAboutCaption);
    QIcon icon;
    icon.addFile(appPath + "/icons/tessaly-16.png", QSize(16, 16));
    icon.addFile(appPath + "/icons/tessaly-32.png", QSize(32, 32));
    icon.addFile(appPath + "/icons/tessaly-64.png", QSize(64, 64));
    setWindowIcon(icon);
    setFixedSize(twipsToPx(kClientWidthTwips), twipsToPx(kClientHeightTwips));
    setSizeGripEnabled(false);

    m_cmdOK = new QPushButton("OK", this);
    m_cmdOK->setObjectName("cmdOK");
    m_cmdOK->setGeometry(twipsRect(4245, 2625, 1260, 345));
    m_cmdOK->setDefault(true);
    m_cmdSysInfo = new QPushButton("&System Info...", this);
    m_cmdSysInfo->setObjectName("cmdSysInfo");
    m_cmdSysInfo->setGeometry(twipsRect(4260, 3075, 1245, 345));
    QWidget::setTabOrder(m_cmdOK, m_cmdSysInfo);

    addLabel("lblDescription", kAboutDescription, twipsRect(1080, 1080, 3915, 1170), 9.75, false, kBlue);
    addLabel("lblDisclaimer", kAboutDisclaimer, twipsRect(255, 2625, 3870, 825), 8, false, Qt::black);
    addLabel("lblTitle", kAboutTitle, twipsRect(1050, 360, 4005, 480), 12, true, kBlue);
    addLabel("lblVersion", kAboutVersion, twipsRect(1080, 780, 3885, 225), 9.75, false, kBlue);

    // Storage only: never shown. The text box turns CR LF into LF; the gallery reads the exact text
    // from frmAbout::txtBaseHtmlCode.
    m_txtBaseHtmlCode = new QPlainTextEdit(this);
    m_txtBaseHtmlCode->setObjectName("txtBaseHtmlCode");
    m_txtBaseHtmlCode->setGeometry(twipsRect(120, 1200, 6495, 1575));
    m_txtBaseHtmlCode->setPlainText(QString::fromStdString(m_logic.txtBaseHtmlCode()));
    m_txtBaseHtmlCode->hide();

    // The 74 x 65 picture is scaled into the image's designed square.
    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setGeometry(twipsRect(240, 240, 735, 735));
    image->setPixmap(QPixmap(appPath + "/icons/about.png"));
    image->setScaledContents(true);

    connect(m_cmdOK, &QPushButton::clicked, this, [this] { m_logic.cmdOK_Click(); });
    connect(m_cmdSysInfo, &QPushButton::clicked, this, [this] { m_logic.cmdSysInfo_Click(); });
    m_logic.attachView(this);
}

AboutDialog::~AboutDialog() { m_logic.attachView(nullptr); }

QLabel* AboutDialog::addLabel(const char* name, const QString& text, QRect rect, double pointSize, bool bold,
                              QColor colour) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    QFont font;
    font.setFamilies(kFontFamilies);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

void AboutDialog::closeView() { done(QDialog::Accepted); }

void AboutDialog::reject() { m_cmdOK->click(); }

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_background.isNull()) painter.drawPixmap(0, 0, m_background);
    // The etched separator: a grey line with a white line two pixels wide just below it, both
    // ending at x = 5654 twips.
    const int right = twipsToPx(5654);
    painter.fillRect(QRect(QPoint(twipsToPx(105), twipsToPx(2460)), QPoint(right, twipsToPx(2460) + 1)), Qt::white);
    painter.fillRect(QRect(QPoint(twipsToPx(90), twipsToPx(2445)), QPoint(right, twipsToPx(2445))), kEtchGrey);
}

}  // namespace tessaly
