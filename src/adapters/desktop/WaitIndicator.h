#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// What the person sees and can do while Tessaly waits for a browser or a page.
//
// Every wait of the program (a call to the person's browser, a page loading in the hidden browser,
// a script in an embedded page) runs a nested event loop, so the window keeps painting. While such
// a loop runs:
// - a wait that lasts longer than half a second shows the busy pointer and, in the main window's
//   status line, "Waiting for WHAT… Esc stops";
// - Escape stops the wait at once; Close and the window's close box stop it too, and then close
//   the window once the wait is over (the stopped operation has ended by then);
// - every other key press, click and wheel turn is held back and delivered, in order, when the
//   wait is over, so nothing the person does is lost and no other handler runs inside the wait.
//
// There is one per program, as there is one mouse pointer: the waits of every adapter share it.

namespace tessaly {

class WaitIndicator : public QObject {
public:
    static WaitIndicator& instance();

    // The main window, for as long as `owner` lives: `showStatus` puts the waiting line into its
    // status line (empty text takes it away again); `closesWindow` tells whether a mouse press
    // (as its receiver got it) is on the window's Close button.
    void attachWindow(QObject* owner, std::function<void(const QString&)> showStatus,
                      std::function<bool(QObject*, QEvent*)> closesWindow);

    // A named wait (core's WaitingFor); nests. The half second counts from the outermost one.
    void beginWaitFor(const QString& what);
    void endWaitFor();

    // An action of the person's (a click's handler) for as long as it lives: input held back
    // during its waits is delivered only once it is over, never inside it.
    class Action {
    public:
        Action() { ++instance().m_actions; }
        ~Action();
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;
    };

    // A name for the waits inside, for as long as it lives.
    class Named {
    public:
        explicit Named(const QString& what) { instance().beginWaitFor(what); }
        ~Named() { instance().endWaitFor(); }
        Named(const Named&) = delete;
        Named& operator=(const Named&) = delete;
    };

    // One nested event loop of a wait, for as long as it lives. `quit` ends the loop when the
    // person stops the wait. `what` names the wait when no beginWaitFor named it.
    class Loop {
    public:
        Loop(std::function<void()> quit, const QString& what = {});
        ~Loop();
        Loop(const Loop&) = delete;
        Loop& operator=(const Loop&) = delete;
        // Throws Stopped (naming the wait) when the person stopped it.
        void throwIfStopped() const;
        bool stopped() const;

    private:
        bool m_named;
    };

    // True while a wait's loop runs.
    bool waiting() const { return !m_loops.empty(); }
    // True once the person has stopped the current wait; cleared when every wait is over.
    bool stopRequested() const { return m_stop; }
    // The name shown for the current wait.
    QString currentWhat() const;
    // Input held back so far in the current wait (for tests).
    int heldBack() const { return static_cast<int>(m_held.size()); }

    // Throws Stopped when the person stopped the current wait.
    void throwIfStopped() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WaitIndicator();
    void enter();
    void leave();
    void show();
    void requestStop();
    void deliverHeldBack();

    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    std::vector<QString> m_names;
    std::vector<std::function<void()>> m_loops;
    int m_active = 0;  // named waits and loops
    int m_actions = 0;
    bool m_stop = false;
    bool m_shown = false;
    bool m_cursorSet = false;  // only a GUI application has a pointer to change
    QTimer m_showTimer;
    std::vector<Held> m_held;
    QPointer<QObject> m_owner;
    std::function<void(const QString&)> m_showStatus;
    std::function<bool(QObject*, QEvent*)> m_closesWindow;
};

}  // namespace tessaly
