#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QWebEngineView>
#include <functional>

#include "AboutDialog.h"
#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "preview_window/WebTools.h"
#include "shared/MakerSite.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// The preview window and the About window on the screen the test's X server has (the ctest
// entries run them on 1024 x 600 and, at a display scale of 2, on 1600 x 1000) with the 11 pt
// font of a GNOME desktop, from the keyboard, and through the accessibility interface.

namespace tessaly {
namespace {

// The application font at 11 pt while a test runs.
class ElevenPointFont {
public:
    ElevenPointFont() : m_saved(QApplication::font()) {
        QFont font = m_saved;
        font.setPointSize(11);
        QApplication::setFont(font);
    }
    ~ElevenPointFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    return p;
}

QRect onScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// "1024x600" from the test's environment; empty: the screen of the default X server.
QString screenName() { return qEnvironmentVariable("TESSALY_FIT_SCREEN"); }

class WindowFit : public ::testing::Test, protected test::PreviewParts {
protected:
    ElevenPointFont font;
    std::unique_ptr<PreviewWindow> window;
    QRect screen;

    void SetUp() override {
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.PageAddress = "host/page.html";
        state.PageUrl = "http://host/page.html";
        window = std::make_unique<PreviewWindow>(services());
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        screen = window->screen()->availableGeometry();
        if (const QString name = screenName(); !name.isEmpty()) {
            const QSize physical(name.section('x', 0, 0).toInt(), name.section('x', 1, 1).toInt());
            const qreal scale = window->devicePixelRatio();
            ASSERT_EQ(window->screen()->geometry().size() * scale, physical) << "the test runs on its own screen";
        }
    }

    QString shotName(const QString& what) const {
        return what + "-" + (screenName().isEmpty() ? QString("default") : screenName()) + "-scale" +
               QString::number(window->devicePixelRatio());
    }
};

// Every button and the status line lie inside the screen, and every caption is whole.
TEST_F(WindowFit, ThePreviewWindowFitsTheScreenWithWholeCaptions) {
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << "window " << window->frameGeometry().width() << "x" << window->frameGeometry().height() << "+"
        << window->frameGeometry().x() << "+" << window->frameGeometry().y();
    const QList<QToolButton*> buttons = window->buttons();
    ASSERT_EQ(buttons.size(), 7);
    for (QToolButton* b : buttons) {
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_TRUE(screen.contains(onScreen(b))) << b->objectName().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << "caption cut: " << b->text().toStdString();
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
    }
    QWidget* lines = window->findChild<QWidget*>("statusLines");
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->isVisible());
    EXPECT_TRUE(screen.contains(onScreen(lines)));
    // A long status line is cut at the width it has, and kept whole in its tooltip.
    window->setActionStatus(std::string(400, 'w'));
    auto* action = window->findChild<QLabel*>("actionStatus");
    EXPECT_LE(action->fontMetrics().horizontalAdvance(action->text()), action->contentsRect().width());
    EXPECT_EQ(window->actionStatusText().size(), 400);

    // The window can be maximized, and the preview browser takes the room it is given.
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QSize before = window->previewView()->size();
    const QSize grown = window->size() + QSize(40, 30);
    window->resize(grown);
    ASSERT_TRUE(test::pumpUntil([&] { return window->size() == grown; }, 5000));
    EXPECT_EQ(window->previewView()->size(), before + QSize(40, 30));
    EXPECT_EQ(window->button("cmdClose")->height(), window->button("cmdTutorial")->height());

    test::pumpFor(800);
    window->grab().save(test::screenshotPath(shotName("preview-light")));
    QApplication::setPalette(darkPalette());
    test::pumpFor(200);
    window->grab().save(test::screenshotPath(shotName("preview-dark")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

TEST_F(WindowFit, TheAboutWindowFitsTheScreenWithWholeTexts) {
    window->showAbout();
    AboutDialog* about = window->aboutDialog();
    ASSERT_TRUE(about && QTest::qWaitForWindowExposed(about));
    EXPECT_TRUE(screen.contains(about->frameGeometry()));
    for (auto* b : about->findChildren<QPushButton*>()) {
        EXPECT_TRUE(screen.contains(onScreen(b))) << b->objectName().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
    }
    for (auto* l : about->findChildren<QLabel*>()) {
        if (l->wordWrap()) {
            EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->objectName().toStdString();
        }
    }
    test::pumpFor(300);
    about->grab().save(test::screenshotPath(shotName("about-light")));
    QApplication::setPalette(darkPalette());
    test::pumpFor(200);
    about->grab().save(test::screenshotPath(shotName("about-dark")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    about->reject();
}

// The control that has the focus, the page's view for anything inside it.
QWidget* focusedControl(PreviewWindow& window) {
    QWidget* focus = QApplication::focusWidget();
    QWebEngineView* view = window.previewView();
    if (focus && (focus == view || view->isAncestorOf(focus))) return view;
    return focus;
}

// From the first control, the page, Tab visits the buttons from left to right; Enter and keypad
// Enter press the focused Check Domain.
TEST_F(WindowFit, TabFollowsTheScreenAndEnterPressesTheFocusedButton) {
    // The page has loaded: a load that ends meanwhile does not move the focus.
    ASSERT_TRUE(test::pumpUntil([&] { return !window->previewBrowser().Busy(); }, 20000));
    test::pumpFor(300);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->previewView()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::pumpUntil([&] { return focusedControl(*window) == window->previewView(); }, 3000));
    std::vector<QWidget*> expected{window->previewView()};
    for (QToolButton* b : window->buttons()) expected.push_back(b);

    std::vector<QWidget*> reached{window->previewView()};
    // The page may hold links of its own: Tab goes through them before it leaves the page.
    for (int i = 0; i < 40 && reached.size() < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        test::pumpFor(30);
        QWidget* w = focusedControl(*window);
        if (w && w != reached.back()) reached.push_back(w);
    }
    auto names = [](const std::vector<QWidget*>& ws) {
        QStringList n;
        for (QWidget* w : ws) n << w->objectName();
        return n.join(' ').toStdString();
    };
    ASSERT_EQ(names(reached), names(expected));
    // The focus ring is drawn on the focused Close button.
    QToolButton* close = window->button("cmdClose");
    ASSERT_TRUE(close->hasFocus());
    const QImage ring = close->grab().toImage();
    bool ringSeen = false;
    for (int y = 0; y < 7; ++y) ringSeen |= ring.pixelColor(ring.width() / 2, y) == close->palette().color(QPalette::Highlight);
    EXPECT_TRUE(ringSeen);

    QToolButton* checkDomain = window->button("cmdCheckDomain");
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), checkDomain);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        const std::size_t before = host.created.size();
        QTest::keyClick(checkDomain, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(test::pumpUntil([&] { return host.created.size() == before + 1; }, 3000)) << key;
        EXPECT_EQ(host.created.back()->navigations.back().rfind(ToolWrapperPrefix(), 0), 0u);
    }
    EXPECT_TRUE(window->isVisible());
}

// Walks the accessibility tree of a window: every object that stands for a widget is visible,
// every interactive one has a name, every button a description. The page's own tree is the
// engine's and is left out.
void checkTree(QAccessibleInterface* node, const std::string& path) {
    ASSERT_NE(node, nullptr);
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) continue;
        const std::string here = path + "/" + child->object()->objectName().toStdString() + "(" +
                                 std::to_string(child->role()) + ")";
        const bool invisible = child->state().invisible;
        auto* w = qobject_cast<QWidget*>(child->object());
        // A closed menu is a window of its own, under its menu bar entry.
        if (w && w->isWindow()) continue;
        if (w) {
            EXPECT_TRUE(w->isVisible()) << "hidden widget in the tree: " << here;
            EXPECT_FALSE(invisible) << here;
        }
        switch (child->role()) {
            case QAccessible::PushButton:
                EXPECT_FALSE(child->text(QAccessible::Description).isEmpty()) << "no description: " << here;
                [[fallthrough]];
            case QAccessible::MenuItem:
            case QAccessible::CheckBox:
            case QAccessible::RadioButton:
            case QAccessible::ComboBox:
            case QAccessible::EditableText:
            case QAccessible::MenuBar:
                if (!invisible && !child->state().disabled) {
                    EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << "no name: " << here;
                }
                break;
            default:
                break;
        }
        if (qobject_cast<QWebEngineView*>(child->object())) {
            EXPECT_EQ(child->text(QAccessible::Name), "Page preview");
            continue;
        }
        checkTree(child, here);
    }
}

TEST_F(WindowFit, EveryControlHasANameAndNothingHiddenIsInTheTree) {
    checkTree(QAccessible::queryAccessibleInterface(window.get()), "frmPreviewImages");
    QAccessibleInterface* check = QAccessible::queryAccessibleInterface(window->button("cmdCheckDomain"));
    EXPECT_EQ(check->text(QAccessible::Description), "Open Home Page to selected Web Page.");
    window->showAbout();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->aboutDialog()));
    checkTree(QAccessible::queryAccessibleInterface(window->aboutDialog()), "frmAbout");
    window->aboutDialog()->reject();
}

}  // namespace
}  // namespace tessaly
