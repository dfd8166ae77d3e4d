#include "webengine/PageScript.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include "shared/Failure.h"

namespace tessaly {

QVariant runPageScript(QWebEnginePage* page, const QString& script, int timeoutMs) {
    QPointer<QWebEnginePage> guard(page);
    if (!guard) throw Failure("The browser control is no longer there.");
    // The script's value, or its exception, comes back as one JSON text, so an exception can be
    // told from an undefined value.
    const QString wrapped = QStringLiteral(
                                "(function(){try{var v=(%1);return JSON.stringify({ok:true,value:v===undefined?null:v});}"
                                "catch(e){return JSON.stringify({ok:false,error:String(e&&e.message||e)});}})()")
                                .arg(script);
    QEventLoop loop;
    bool done = false;
    QVariant reply;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    page->runJavaScript(wrapped, [&done, &reply, &loop](const QVariant& v) {
        reply = v;
        done = true;
        loop.quit();
    });
    timer.start(timeoutMs);
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!guard) throw Failure("The browser control was closed while its page was read.");
    if (!done) throw Failure("The page did not answer within " + std::to_string(timeoutMs / 1000) + " seconds.");
    const QJsonObject answer = QJsonDocument::fromJson(reply.toString().toUtf8()).object();
    if (!answer.value("ok").toBool())
        throw Failure("The page could not be read: " + answer.value("error").toString().toStdString());
    return answer.value("value").toVariant();
}

}  // namespace tessaly
