/*
 * Runs a script in a WebEngine page and returns its value. The script is wrapped so that its value
 * or its exception comes back as one JSON text. A BoundedWait processes events until the
 * asynchronous callback answers, the page is destroyed or the time runs out. A gone page, a
 * timeout and a script exception each become a Failure.
 */
#include "webengine/PageScript.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebEnginePage>
#include <memory>

#include "desktop/BoundedWait.h"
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
    // The answer may come after the wait gave up: it then lands in state that outlives the call.
    struct Answer {
        bool done = false;
        QVariant value;
        BoundedWait* wait = nullptr;
    };
    // The callback keeps its own share of the answer, so a reply that arrives after this call
    // returned writes into live memory.
    const auto answer = std::make_shared<Answer>();
    {
        const QUrl url = page->url();
        auto wait = BoundedWait::stoppable(url.host().isEmpty() ? QStringLiteral("a page in Tessaly's window")
                                                                : url.authority() + url.path());
        answer->wait = &wait;
        // Destroying the page ends the wait at once instead of after the full timeout.
        wait.endOn(page, &QObject::destroyed);
        page->runJavaScript(wrapped, [answer](const QVariant& v) {
            answer->value = v;
            answer->done = true;
            if (answer->wait) answer->wait->end();
        });
        wait.run(timeoutMs, [&answer] { return answer->done; });
        // The wait lives on this stack, so it is unhooked here: a late callback then only records
        // the value and ends nothing.
        answer->wait = nullptr;
        wait.throwIfStopped();
    }
    const bool done = answer->done;
    const QVariant reply = answer->value;
    // The closed page is checked first, so a page closed during the wait reports its closing, not
    // a timeout.
    if (!guard) throw Failure("The browser control was closed while its page was read.");
    // Integer division: 10000 ms reads as "10 seconds", and 2500 ms reads as "2 seconds".
    if (!done) throw Failure("The page did not answer within " + std::to_string(timeoutMs / 1000) + " seconds.");
    const QJsonObject parsed = QJsonDocument::fromJson(reply.toString().toUtf8()).object();
    // A reply that is not a JSON object parses as an empty object, whose "ok" reads false.
    if (!parsed.value("ok").toBool())
        throw Failure("The page could not be read: " + parsed.value("error").toString().toStdString());
    return parsed.value("value").toVariant();
}

}  // namespace tessaly
