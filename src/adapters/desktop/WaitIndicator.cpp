/*
 * Counts nested waits and loops, and once the outermost has lasted half a second shows the wait
 * pointer and the status line. While any Loop exists, an application-wide event filter takes the
 * person's input. Escape requests a stop. A close request, or a click that closesWindow
 * recognises, requests a stop and is held too. Every other such event is cloned and held. Held
 * events are posted back when the last wait ends with no Action alive, or when the last Action
 * ends with no wait running. requestStop calls every registered loop's quit function.
 */
#include "desktop/WaitIndicator.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

#include "desktop/GuiApplication.h"
#include "shared/Failure.h"

namespace tessaly {
namespace {

constexpr int kShowAfterMs = 500;

// Only the person's input and close requests are held; painting, timers and other events pass, so
// the window keeps drawing during a wait.
bool isHeldBack(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

WaitIndicator& WaitIndicator::instance() {
    // Never deleted, so the Action and Loop destructors can reach it however late they run.
    static WaitIndicator* indicator = new WaitIndicator();  // lives as long as the program
    return *indicator;
}

WaitIndicator::WaitIndicator() {
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, [this] { show(); });
}

void WaitIndicator::attachWindow(QObject* owner, std::function<void(const QString&)> showStatus,
                                 std::function<bool(QObject*, QEvent*)> closesWindow) {
    m_owner = owner;
    m_showStatus = std::move(showStatus);
    m_closesWindow = std::move(closesWindow);
}

void WaitIndicator::beginWaitFor(const QString& what) {
    m_names.push_back(what);
    enter();
    // When the line already shows, it is rewritten at once with the new name; before the timer
    // fires, show() writes it instead.
    if (m_shown && m_owner && m_showStatus) m_showStatus("Waiting for " + currentWhat() + QString::fromUtf8("… Esc stops"));
}

void WaitIndicator::endWaitFor() {
    if (!m_names.empty()) m_names.pop_back();
    leave();
}

QString WaitIndicator::currentWhat() const {
    // Innermost first, skipping empty names: an inner unnamed wait shows the nearest named outer
    // one.
    for (auto it = m_names.rbegin(); it != m_names.rend(); ++it)
        if (!it->isEmpty()) return *it;
    return QStringLiteral("the browser");
}

void WaitIndicator::throwIfStopped() const {
    if (m_stop) throw Stopped(currentWhat().toStdString());
}

void WaitIndicator::enter() {
    // Only the outermost entry clears the stop flag and starts the timer, so the half second
    // counts from the first wait.
    if (m_active++ > 0) return;
    m_stop = false;
    m_shown = false;
    m_showTimer.start(kShowAfterMs);
}

void WaitIndicator::leave() {
    // A leave with nothing entered is ignored.
    if (m_active == 0 || --m_active > 0) return;
    m_showTimer.stop();
    if (m_shown) {
        if (m_cursorSet) QGuiApplication::restoreOverrideCursor();
        m_cursorSet = false;
        if (m_owner && m_showStatus) m_showStatus({});
        m_shown = false;
    }
    m_stop = false;
    // While an Action lives, held input stays queued; the last Action's destructor delivers it.
    if (m_actions == 0) deliverHeldBack();
}

WaitIndicator::Action::~Action() {
    WaitIndicator& w = instance();
    if (--w.m_actions == 0 && w.m_active == 0) w.deliverHeldBack();
}

void WaitIndicator::show() {
    if (m_active == 0 || m_shown) return;
    m_shown = true;
    if (guiApplicationRunning()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_cursorSet = true;
    }
    if (m_owner && m_showStatus) m_showStatus("Waiting for " + currentWhat() + QString::fromUtf8("… Esc stops"));
}

void WaitIndicator::requestStop() {
    m_stop = true;
    // A copy, because a quit function may end a loop whose destructor pops m_loops during the
    // iteration.
    const auto loops = m_loops;
    for (const auto& quit : loops)
        if (quit) quit();
}

// Posted, so they arrive after the handler that waited has returned, in the order they came.
void WaitIndicator::deliverHeldBack() {
    std::vector<Held> held;
    // m_held is emptied first, so the next wait starts with no held input.
    held.swap(m_held);
    for (Held& h : held)
        if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
}

bool WaitIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (m_loops.empty() || !isHeldBack(event->type())) return false;
    // A close box is a close event to a top-level window; a widget closing itself is the
    // program's own doing and passes.
    if (event->type() == QEvent::Close && !watched->isWindowType()) return false;
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Press and release are both swallowed, and only the press stops the wait, so Escape never
        // reaches another handler.
        if (event->type() == QEvent::KeyPress) requestStop();
        return true;
    }
    if (event->type() == QEvent::Close ||
        (event->type() == QEvent::MouseButtonPress && m_owner && m_closesWindow && m_closesWindow(watched, event)))
        requestStop();
    // Returning true consumes the original, so a clone is kept for later delivery.
    m_held.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
    return true;
}

WaitIndicator::Loop::Loop(std::function<void()> quit, const QString& what) : m_named(!what.isEmpty()) {
    WaitIndicator& w = instance();
    if (m_named) w.beginWaitFor(what);
    w.m_loops.push_back(std::move(quit));
    w.enter();
    // In front of every other filter (the main window's Escape, for one) while the wait lasts.
    if (w.m_loops.size() == 1 && QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(&w);
}

WaitIndicator::Loop::~Loop() {
    WaitIndicator& w = instance();
    // Pops the last entry, so loops must end in the reverse order of their making.
    w.m_loops.pop_back();
    if (w.m_loops.empty() && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(&w);
    w.leave();
    if (m_named) w.endWaitFor();
}

bool WaitIndicator::Loop::stopped() const { return instance().m_stop; }

void WaitIndicator::Loop::throwIfStopped() const { instance().throwIfStopped(); }

}  // namespace tessaly
