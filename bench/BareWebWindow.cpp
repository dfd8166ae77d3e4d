// The least a Qt WebEngine program does to show a page in a window: one QWebEngineView, nothing
// else. The start-up benchmark measures Tessaly's start against it.
//
//   bench_bare_window ADDRESS [TITLE]
//
// The window has the preview window's designed client size and the title TITLE ("Bare WebEngine
// window" by default), by which the benchmark knows when it is mapped.

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as Tessaly starts
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Bare WebEngine window"));
    view.resize(693, 689);
    view.load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
